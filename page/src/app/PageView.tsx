import { PageFrame } from '../foundation/ui';
import { FolderPage } from './folders/FolderPage';
import { ChatPage } from './pages/chat/ChatPage';
import { HomePage } from './pages/home/HomePage';
import { MeetingPage } from './pages/meeting/MeetingPage';
import './pages/pages.css';
import type { Page } from './navigator';
import { SettingsPage } from './settings/SettingsPage';

/** A page whose view comes with its own feature: its title until then. */
function TitleOnly({ title }: { title: string }) {
  return <PageFrame title={title} />;
}

/** The content area: the page the navigation shows. A meeting page is rebuilt whenever its meeting changes. */
export function PageView({ page }: { page: Page }) {
  switch (page.kind) {
    case 'home':
      return <HomePage />;
    case 'chat':
      return <ChatPage />;
    case 'actionItems':
      return <TitleOnly title="Open action items" />;
    case 'knowledge':
      return <TitleOnly title="Knowledge and prompts" />;
    case 'folder':
      return <FolderPage key={page.id} id={page.id} />;
    case 'settings':
      return <SettingsPage />;
    case 'meeting':
      return <MeetingPage key={JSON.stringify(page.meeting)} meeting={page.meeting} />;
  }
}
