import { createContext, useContext, type ReactNode } from 'react';
import type { AppContext } from './context';

const AppContextReact = createContext<AppContext | null>(null);

/** Hands the main window's stores to its views (tests give their own). */
export function AppProvider({ context, children }: { context: AppContext; children: ReactNode }) {
  return <AppContextReact.Provider value={context}>{children}</AppContextReact.Provider>;
}

export function useApp(): AppContext {
  const context = useContext(AppContextReact);
  if (!context) throw new Error('useApp outside AppProvider');
  return context;
}
