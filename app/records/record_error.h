#pragma once
// Why a record could not be read or written: the error every part of the JSON
// records (parsing, reading, writing) answers with.

#include <string>

namespace harnwick {

// `field` is the path of the offending value inside the record ("schedule.days[3]"),
// empty when the text as a whole is at fault.
struct RecordError {
    std::string record;
    std::string field;
    std::string message;

    // "settings: schedule.days[3]: expected an integer from 0 to 255"
    std::string text() const {
        if (field.empty()) return record + ": " + message;
        return record + ": " + field + ": " + message;
    }
    bool operator==(const RecordError&) const = default;
};

}  // namespace harnwick
