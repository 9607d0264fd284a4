// How many readings a document holds, over all its data sets and series:
// what the tests that stop runs count against the driver's readings.
#pragma once

#include "data/DataSets.h"
#include "document/Doc.h"

inline int Filed(const CDoc& doc)
{
    int n = 0;
    for (int k = 0; k < doc.dataSets->Count(); ++k) {
        const CDataSet* set = doc.dataSets->Get(k);
        for (int s = 0; s < set->Count(); ++s)
            n += set->Get(s)->Count();
    }
    return n;
}
