#pragma once
// A folder of a test's own under the temporary folder, made with a name nobody else has (a pid
// alone is reused, and a folder left by a test that was killed would then be met again), and
// removed with all it holds when the object goes.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class CTempFolder {
public:
    explicit CTempFolder(const std::string& strPrefix) {
        // A name that is there already is not taken: made, or tried again with another.
        std::random_device random;
        for (int nTry = 0; nTry < 100; ++nTry) {
            m_path = std::filesystem::temp_directory_path() /
                     (strPrefix + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(m_path)) {
                std::filesystem::permissions(m_path, std::filesystem::perms::owner_all);
                return;
            }
        }
        throw std::system_error(std::make_error_code(std::errc::file_exists), m_path.string());
    }
    ~CTempFolder() {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
