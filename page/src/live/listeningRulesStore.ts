// The page's one set of listening rules.
import { adapter } from '../foundation/adapter';
import { prefsStore } from '../foundation/prefs';
import { ListeningRules } from './listeningRules';

export const listeningRules = new ListeningRules({ adapter, prefs: prefsStore });
