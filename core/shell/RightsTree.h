#pragma once

#include <vector>

// The rights tree of the users window, fixed in the program: each leaf is one right (FUNCTIONS
// row) under its group path ("Клиенты/Аудит"); groups carry no number.
struct TRightsLeaf
{
    const char* Group; // UTF-8, groups separated by '/'
    int FunNo;
    const char* Caption; // UTF-8
};
const std::vector<TRightsLeaf>& RightsTreeLeaves();
