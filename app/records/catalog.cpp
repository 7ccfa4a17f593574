#include "app/records/catalog.h"

#include <cstddef>
#include <span>

#include "app/resources/embedded.h"

namespace harnwick {

std::expected<Catalog, RecordError> read_catalog(std::string_view text) {
    return read_record_text<Catalog>(text);
}

std::expected<Category, RecordError> read_category(const JsonNode& node) {
    return read_record<Category>(node);
}

std::expected<Site, RecordError> read_site(const JsonNode& node) { return read_record<Site>(node); }

std::expected<std::map<std::string, std::vector<std::string>>, RecordError> read_related(
    const JsonNode& node) {
    return read_json<std::map<std::string, std::vector<std::string>>>(node, "related");
}

std::string_view builtin_catalog_text() {
    const auto bytes = embedded::categories_json;
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace harnwick
