// Stands in for the syntax grammars the diff view can load on demand. The comparison never asks
// for highlighting, so none is bundled (each would otherwise be a script of its own in the page).
export default function noGrammar(): void {}
