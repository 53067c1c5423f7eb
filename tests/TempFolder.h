#pragma once
// A folder of a test's own under the temporary folder, made with a name nobody else has (a pid
// alone is reused, and a folder left by a test that was killed would then be met again), and
// removed with all it holds when the object goes.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class CTempFolder {
public:
    explicit CTempFolder(const std::string& strPrefix) {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / (strPrefix + "XXXXXX")).string();
        if (!mkdtemp(strTemplate.data()))
            throw std::system_error(errno, std::generic_category(), strTemplate);
        m_path = strTemplate;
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
