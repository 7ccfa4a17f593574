#pragma once
// The probe's pages: a small in-memory page store with three pages that
// report to the probe what they see (their policy, their events), a script
// and a style sheet.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/page_store.h"

namespace harnwick::testing {

class ProbePages final : public PageStore {
public:
    // `extra_sources` are added to every page's script sources; a test uses
    // one to let the policy allow what only the shell's network filter stops.
    explicit ProbePages(std::vector<std::string> extra_sources);
    // Serves the files of a built front end in place of the probe's own.
    void load_folder(const std::filesystem::path& folder);
    std::optional<std::string> lookup(std::string_view path) const override;
    std::vector<std::string> policy_hashes(std::string_view page_path) const override;

private:
    std::map<std::string, std::string, std::less<>> m_files;
    std::vector<std::string> m_extra_sources;
};

}  // namespace harnwick::testing
