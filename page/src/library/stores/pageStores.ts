// The main window page's one instance of each library store that reaches the data folder, the
// server or the sign-in store (the call library has its own file).
import { authStore } from '../../foundation/auth';
import { ServerApi } from '../../foundation/serverApi';
import { storeFiles } from '../../foundation/storeFiles';
import { CalendarStore } from '../calendar';
import { FoldersStore } from '../calls';

export const calendarStore = new CalendarStore({ auth: authStore, server: ServerApi });
export const foldersStore = new FoldersStore(storeFiles);
