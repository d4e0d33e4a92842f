import { useStore } from '../foundation/hooks';
import { PageFrame } from '../foundation/ui';
import { useApp } from './appReact';
import { FolderPage } from './folders/FolderPage';
import type { Page } from './navigator';
import { SettingsPage } from './settings/SettingsPage';

/** A page whose view comes with its own feature: its title until then. */
function TitleOnly({ title }: { title: string }) {
  return <PageFrame title={title} />;
}

function MeetingTitle({ page }: { page: Extract<Page, { kind: 'meeting' }> }) {
  const { navigation, live, library } = useApp();
  useStore(live);
  useStore(library);
  return <TitleOnly title={navigation.title(page.meeting)} />;
}

/** The content area: the page the navigation shows. A meeting page is rebuilt whenever its meeting changes. */
export function PageView({ page }: { page: Page }) {
  switch (page.kind) {
    case 'home':
      return <TitleOnly title="Coming up" />;
    case 'chat':
      return <TitleOnly title="Ask your calls" />;
    case 'actionItems':
      return <TitleOnly title="Open action items" />;
    case 'knowledge':
      return <TitleOnly title="Knowledge and prompts" />;
    case 'folder':
      return <FolderPage key={page.id} id={page.id} />;
    case 'settings':
      return <SettingsPage />;
    case 'meeting':
      return <MeetingTitle key={JSON.stringify(page.meeting)} page={page} />;
  }
}
