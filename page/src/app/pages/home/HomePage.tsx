import { useStore } from '../../../foundation/hooks';
import { Button } from '../../../foundation/ui';
import { useApp } from '../../appReact';
import { ComingUpCalendar } from './ComingUpCalendar';
import { HomeAskBar } from './HomeAskBar';
import { RecentCalls } from './RecentCalls';
import { SetupChecklist, showsSetup } from './SetupChecklist';

/** "Coming up": setup while it is needed, the calendar, the saved calls and the ask bar. */
export function HomePage() {
  const { navigation, auth, library } = useApp();
  useStore(auth);
  useStore(library);
  const setup = showsSetup(window.location.search, auth.token !== undefined, library.calls.length);
  return (
    <div className="docked-page">
      <div className="ui-page">
        <div className="ui-page__inner home">
          <header className="home__head">
            <h1 className="ui-title">Coming up</h1>
            <Button icon="plus" title="Start a new note and record it" onClick={() => navigation.newNote()}>
              New note
            </Button>
          </header>
          {setup && <SetupChecklist />}
          <ComingUpCalendar />
          <RecentCalls />
        </div>
      </div>
      <div className="docked-page__dock">
        <HomeAskBar />
      </div>
    </div>
  );
}
