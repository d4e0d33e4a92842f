import { FolderPage } from './folders/FolderPage';
import { ActionItemsPage } from './pages/ActionItemsPage';
import { ChatPage } from './pages/chat/ChatPage';
import { HomePage } from './pages/home/HomePage';
import { KnowledgePage } from './pages/knowledge/KnowledgePage';
import { MeetingPage } from './pages/meeting/MeetingPage';
import './pages/pages.css';
import type { Page } from './navigator';
import { SettingsPage } from './settings/SettingsPage';

/** The content area: the page the navigation shows. A meeting page is rebuilt whenever its meeting changes. */
export function PageView({ page }: { page: Page }) {
  switch (page.kind) {
    case 'home':
      return <HomePage />;
    case 'chat':
      return <ChatPage />;
    case 'actionItems':
      return <ActionItemsPage />;
    case 'knowledge':
      return <KnowledgePage key={JSON.stringify(page.focus ?? null)} focus={page.focus} />;
    case 'folder':
      return <FolderPage key={page.id} id={page.id} />;
    case 'settings':
      return <SettingsPage />;
    case 'meeting':
      return <MeetingPage key={JSON.stringify(page.meeting)} meeting={page.meeting} />;
  }
}
