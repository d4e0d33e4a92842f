// The page's faces are fetched as soon as its script has run instead of on the first layout. A face still
// loading on that layout is stood in for by the system's fonts, every size and weight of it a font lookup
// of its own (about 40 ms of the first frame here), and the page is laid out again once it has arrived;
// fetched first, the faces are usually there before the first frame, whose text then shows at once.

/** The part of a document's `FontFaceSet` used here: its faces, each able to start its own load. */
export type FaceSet = Iterable<{ load(): Promise<unknown> }>;

/** Starts loading every face the page's style declares; a face that fails keeps its fallback. */
export function loadFaces(faces: FaceSet | undefined): void {
  if (!faces) return;
  for (const face of faces) face.load().catch(() => undefined);
}
