/*
 * Hands out queue entry IDs 1, 2, 3 and so on from a counter.
 */
#include "core/model/PlanValues.h"

quint64 NewQueueEntryId() {
    static quint64 last = 0;
    return ++last;
}
