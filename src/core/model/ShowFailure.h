#pragma once

#include "core/storage/DbResult.h"

class Reporter;

// Shows a failed statement through the reporter: a statement that did not go through (or a
// refusal of the central server) in a plain box, a failed query or an unknown row as an error;
// nothing for a success.
void ShowDbFailure(Reporter& reporter, const DbResult& result);
