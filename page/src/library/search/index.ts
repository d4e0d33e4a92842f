// Finding things in the saved calls: the chunks the calls chat ranks, the search and its index,
// quick find, and the date phrases a question may carry.

export { chunkCall } from './callChunks';
export type { SearchChunk } from './callChunks';
export { CallSearch } from './callSearch';
export { CallSearchIndex } from './callSearchIndex';
export type { SearchCoverage } from './callSearchIndex';
export { QuickFind } from './quickFind';
