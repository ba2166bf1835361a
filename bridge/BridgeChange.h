#pragma once
// Whether a new copy of the game's block must be published: the bridge polls about 1000 times a
// second and most polls find nothing new, so the comparison covers only what a reader may use.
#include "game/SharedMemoryLayout.h"

// True when `next` and `published` agree on the fixed records and on every array up to the count
// that `next` gives for it (vehicle scoring, results text with its NUL, vehicle telemetry; counts
// clamped to the arrays). A count that differs differs in the fixed records already. Bytes past a
// count are left over from earlier copies and no reader uses them; GameConnector::CopyTelemetry
// writes only inside the counts it leaves in its destination, so no change it makes is missed.
bool SameValidContent(const SharedDataBlock& next, const SharedDataBlock& published);
