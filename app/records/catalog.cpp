/*
 * Reads catalog text through the generic record reader, and gives the embedded categories.json
 * bytes as a character view.
 */
#include "app/records/catalog.h"

#include <cstddef>
#include <span>

#include "app/resources/embedded.h"

namespace harnwick {

std::expected<Catalog, RecordError> read_catalog(std::string_view text) {
    return read_record_text<Catalog>(text);
}

std::string_view builtin_catalog_text() {
    const auto bytes = embedded::categories_json;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace harnwick
