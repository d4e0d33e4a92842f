// The main window page's one live-call controller, over the page's own stores and the model road.
import { adapter } from '../foundation/adapter';
import { authStore } from '../foundation/auth';
import { prefsStore } from '../foundation/prefs';
import { serverBase } from '../foundation/serverBase';
import { busyState } from '../foundation/store';
import { callLibrary, knowledgeStore } from '../library/stores';
import { makeAiClient } from '../model/makeAiClient';
import { LiveCallController } from './liveCallController';
import { liveModelOver } from './modelRoad';

export const liveCallController = new LiveCallController({
  adapter,
  library: callLibrary,
  knowledge: knowledgeStore,
  prefs: prefsStore,
  auth: authStore,
  busy: busyState,
  model: liveModelOver(makeAiClient),
  serverBase,
  now: Date.now,
});
