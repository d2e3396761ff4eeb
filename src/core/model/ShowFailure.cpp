/*
 * Shows a failed database result through the reporter, as plain or error depending on the result
 * kind; a success shows nothing.
 */
#include "core/model/ShowFailure.h"

#include "core/messages/Reporter.h"

void ShowDbFailure(Reporter& reporter, const DbResult& result) {
    switch (result.kind()) {
    case DbResult::Kind::Ok:
        break;
    case DbResult::Kind::Statement:
    case DbResult::Kind::Central:
        reporter.plain(result.error());
        break;
    case DbResult::Kind::Query:
    case DbResult::Kind::BadRowId:
        reporter.error(result.error());
        break;
    }
}
