// Every group of process-wide values registers a function that puts them
// back to their start values, so each test can begin from a known state.
#pragma once

using GlobalResetFn = void (*)();

// Registers fn (from a static initialiser of the file that owns the values).
// Returns true so that it can initialise a namespace-scope bool.
bool RegisterGlobalReset(GlobalResetFn fn);

// Calls every registered function, in registration order.
void RestoreAllGlobals();
