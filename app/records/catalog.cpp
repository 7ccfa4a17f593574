#include "app/records/catalog.h"

#include <cstddef>
#include <span>

namespace harnwick {

namespace embedded {
extern const std::span<const unsigned char> categories_json;
}  // namespace embedded

std::expected<Catalog, RecordError> read_catalog(std::string_view text) {
    return read_record_text<Catalog>(text);
}

std::string_view builtin_catalog_text() {
    const auto bytes = embedded::categories_json;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace harnwick
