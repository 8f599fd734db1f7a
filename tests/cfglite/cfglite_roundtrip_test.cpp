// Random puts and deletes against an in-memory model of sections and keys:
// after every change, every name that the test uses must read back as the
// model says. The generator has a fixed seed, so a failure repeats.
#include "cfglite.h"
#include "settings_files.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using settingsfiles::ReadFile;
using settingsfiles::TempFolder;
using settingsfiles::Visible;
using settingsfiles::WriteFile;

namespace {

// Names as the file matches them: ASCII letters without case.
std::string Folded(const std::string& name)
{
    // Only ASCII letters are lowered, as the file matches names; other bytes stay as they are.
    std::string folded = name;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// The model maps a folded section name to folded key names and their values, with the nameless
// section stored as "". Put overwrites a value, and deleting from a missing section does nothing.
// Get returns a pointer into the map, which stays valid only until the next change.
class SettingsModel
{
public:
    void Put(const std::string& section, const std::string& key,
             const std::string& value)
    {
        m_sections[Folded(section)][Folded(key)] = value;
    }
    void DeleteKey(const std::string& section, const std::string& key)
    {
        auto found = m_sections.find(Folded(section));
        if (found != m_sections.end())
            found->second.erase(Folded(key));
    }
    void DeleteSection(const std::string& section)
    {
        m_sections.erase(Folded(section));
    }
    const std::string* Get(const std::string& section,
                           const std::string& key) const
    {
        auto found = m_sections.find(Folded(section));
        if (found == m_sections.end())
            return nullptr;
        auto value = found->second.find(Folded(key));
        return value == found->second.end() ? nullptr : &value->second;
    }

private:
    std::map<std::string, std::map<std::string, std::string>> m_sections;
};

class RandomSettings
{
public:
    explicit RandomSettings(uint32_t seed) : m_random(seed) {}

    // n must be at least 1, since the upper bound is n - 1.
    size_t Below(size_t n)
    {
        return std::uniform_int_distribution<size_t>(0, n - 1)(m_random);
    }

    // The name with its ASCII letters in a random mix of cases.
    std::string Spelling(const std::string& name)
    {
        std::string spelled = name;
        for (char& c : spelled)
        {
            if (Below(2) == 0)
                continue;
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
            else if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return spelled;
    }

    // A value that reads back as written: no line break, no blank at its
    // start and no blank but the space at its end. Quotes, backslashes,
    // comment marks, separators, brackets and UTF-8 all occur.
    std::string Value()
    {
        // The space and the quote appear twice, so they are drawn twice as often as the other
        // pieces.
        static const char* const pieces[] = {
            "a", "b", "Z", "0", "7", " ", " ", "\t", ";", "#", "\"", "\"",
            "\\", "=", ":", "[", "]", "\xC3\xA9", "\xE2\x9C\x93", "\x01",
        };
        const size_t kind = Below(10);
        // Half the values have 0 to 4 pieces, four tenths 5 to 40, and one tenth 41 to 200.
        const size_t length = kind < 5 ? Below(5) : kind < 9 ? 5 + Below(36)
                                                             : 41 + Below(160);
        std::string value;
        for (size_t i = 0; i < length; ++i)
            value += pieces[Below(sizeof pieces / sizeof pieces[0])];
        // A first byte of 32 or below would be trimmed on reading, so 'v' is put before it.
        // Comparing as unsigned char keeps UTF-8 bytes from counting as blanks.
        if (!value.empty() && static_cast<unsigned char>(value.front()) <= 32)
            value.insert(value.begin(), 'v');
        if (!value.empty() && static_cast<unsigned char>(value.back()) <= 32 &&
            value.back() != ' ')
            value += 'w';
        return value;
    }

private:
    std::mt19937 m_random;
};

// The empty name is the nameless section; the others add a blank inside a name and non-ASCII
// bytes, and Spelling varies their case.
const std::string kSections[] = {"", "Alpha", "beta", "Gamma Ray",
                                 "\xC3\xA9t\xC3\xA9"};
const std::string kKeys[] = {"a", "Key", "long_name_key", "x y", "\xC3\xBC"};

TEST(RoundTrip, RandomPutsAndDeletesReadBackAsTheModel)
{
    TempFolder folder;
    const std::string path = folder.File("settings.ini");

    // Start from a file with comments, blank lines and both line ends.
    WriteFile(path, "; Versella settings\n\n[Alpha]\r\na=1\r\n; comment\r\n"
                    "\r\n[beta]\nKey = two words ; note\n");
    SettingsModel model;
    // The model starts with what the file already holds: the comment after "two words" is not part
    // of the value.
    model.Put("Alpha", "a", "1");
    model.Put("beta", "Key", "two words");

    // A fixed seed makes every run make the same choices, so a failing step repeats.
    RandomSettings random(20240611u);
    for (int step = 0; step < 1500; ++step)
    {
        const std::string& section = kSections[random.Below(5)];
        const std::string& key = kKeys[random.Below(5)];
        const std::string sectionSpelling = random.Spelling(section);
        const std::string keySpelling = random.Spelling(key);
        // The nameless section is asked for with a null or an empty name.
        const char* sectionArg = (section.empty() && random.Below(2) == 0)
                                     ? nullptr
                                     : sectionSpelling.c_str();

        std::string action;
        // Out of 20 draws, 12 put a new value, 3 put the value already held, 4 delete a key and 1
        // deletes a section.
        const size_t choice = random.Below(20);
        if (choice < 12)
        {
            const std::string value = random.Value();
            action = "put [" + sectionSpelling + "] " + keySpelling + "=" +
                     Visible(value);
            ASSERT_EQ(cfglite_PutString(sectionArg, keySpelling.c_str(),
                                        value.c_str(), path.c_str()),
                      1)
                << action;
            model.Put(section, key, value);
        }
        else if (choice < 15)
        {
            // Put the value the key holds already: nothing changes.
            const std::string* held = model.Get(section, key);
            // With no value held, this step skips the put and all the checks below.
            if (held == nullptr)
                continue;
            const std::string before = ReadFile(path);
            ASSERT_EQ(cfglite_PutString(sectionArg, keySpelling.c_str(),
                                        held->c_str(), path.c_str()),
                      1);
            // Putting the value a key already holds must leave the file byte for byte as it was.
            ASSERT_EQ(ReadFile(path), before) << "unchanged " << key;
            action = "put unchanged " + key;
        }
        else if (choice < 19)
        {
            action = "delete [" + sectionSpelling + "] " + keySpelling;
            ASSERT_EQ(cfglite_PutString(sectionArg, keySpelling.c_str(),
                                        nullptr, path.c_str()),
                      1)
                << action;
            model.DeleteKey(section, key);
        }
        else
        {
            action = "delete section [" + sectionSpelling + "]";
            ASSERT_EQ(cfglite_PutString(sectionArg, nullptr, nullptr,
                                        path.c_str()),
                      1)
                << action;
            model.DeleteSection(section);
        }
        // After each change the folder must hold only the settings file, with nothing else left
        // beside it.
        ASSERT_EQ(settingsfiles::Listing(folder.Path()),
                  std::vector<std::string>{"settings.ini"})
            << action;

        // All 25 pairs are read in their plain spelling after every step, so a change that spoils
        // a name it did not touch is caught at once.
        for (const std::string& s : kSections)
        {
            for (const std::string& k : kKeys)
            {
                char buffer[INI_BUFFERSIZE];
                cfglite_GetString(s.c_str(), k.c_str(), "<missing>", buffer,
                                  sizeof buffer, path.c_str());
                const std::string* expected = model.Get(s, k);
                ASSERT_EQ(Visible(buffer),
                          Visible(expected ? *expected : "<missing>"))
                    << "step " << step << " after " << action << ", reading ["
                    << s << "] " << k << "\nfile:\n"
                    << Visible(ReadFile(path));
            }
        }
    }
}

} // namespace
