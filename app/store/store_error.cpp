#include "app/store/store_error.h"

#include <sqlite3.h>

#include <utility>

namespace harnwick {

StoreError StoreError::program(int code, std::string message) {
    return StoreError{Origin::program, code, code, std::move(message)};
}

std::string StoreError::text() const {
    if (!message.empty()) return message;
    return sqlite3_errstr(extended_code);
}

}  // namespace harnwick
