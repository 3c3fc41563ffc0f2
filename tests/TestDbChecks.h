#pragma once

// For the tests' main: the test databases (TTestDatabase) alive now, and the check run on each
// just before it is dropped.

#include <functional>
#include <vector>

class TDatabase;
class TTestDatabase;

const std::vector<TTestDatabase*>& LiveTestDatabases();
void SetDatabaseDropCheck(std::function<void(TTestDatabase&)> check);
// Runs `check` on a connection to the test's database: its own, with what the test left open
// rolled back, or a new one when the test closed its own.
void WithCheckConnection(TTestDatabase& testDb, const std::function<void(TDatabase&)>& check);
