/*
 * Picks the message box for a failed database result from its kind and shows its error text there;
 * a success shows nothing.
 */
#include "core/storage/DbResult.h"

#include "core/messages/Prompter.h"

void ShowDbFailure(const DbResult& result) {
    switch (result.kind()) {
    case DbResult::Kind::Ok:
        break;
    case DbResult::Kind::Statement:
    case DbResult::Kind::Central:
        ShowPlainMessage(result.error());
        break;
    case DbResult::Kind::Query:
    case DbResult::Kind::BadRowId:
        ShowError(result.error());
        break;
    }
}
