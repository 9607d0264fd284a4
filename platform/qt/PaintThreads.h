// The threads Qt paints with.
//
// Qt's raster engine (Qt 6.4) splits a large fill, image conversion or
// smooth scaling into parts, gives them to QThreadPool::globalInstance() and
// waits until every part is done. The pool starts its threads as it needs
// them and ends those idle for 30 s; a part given to a thread that could not
// be started (its stack refused under an address-space limit, `ulimit -v`)
// is never done, and the paint waits for ever. So the program starts all of
// the pool's threads at start-up, while there is room for them, and keeps
// them for its whole life: the pool never starts a thread again.
//
// Their stacks are small (1 MB): the deepest use measured across Qt's image
// formats, composition modes, transformed and scaled drawing and
// conversions was under 192 KB. Work of the program's own that needs more
// does not go to this pool.
#pragma once

// Starts every thread of Qt's painting pool, with small stacks and no
// expiry. Call once the QApplication exists, before anything is painted.
void StartPaintThreads();
