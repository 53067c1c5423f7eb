/*
 * Parses udev rule files into lists of keys and judges them against hand-written device chains, so
 * the rules are tested without udev or hardware. ReadRules turns each rule line into one list of
 * keys; RuleMatches then weighs the comparing keys through KeyHolds and MatchesPattern, skipping
 * assignments. The tests at the end check which nodes match and read the assignments straight from
 * the parsed keys. Both rule paths come from macros that must be defined when this is compiled.
 */
#include <fnmatch.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The reader's udev rule, judged as udev judges a rule (udev(7)) against sysfs device chains:
// SUBSYSTEM, KERNEL and ATTR{} test the device itself; KERNELS, SUBSYSTEMS and ATTRS{} must all
// hold on one and the same device of the chain from the device up to the root.
namespace {
// Filled by position in the chains below, so the field order matters. Attributes belong to this
// device alone; nothing is inherited from a parent.
struct CSysDevice {
    std::string strSubsystem;
    std::string strKernel;
    std::map<std::string, std::string> attributes;
};
using DeviceChain = std::vector<CSysDevice>; // the device first, then its parents

// ReadRules fills this by position from the regex groups 1 to 4. strAttribute is empty for a key
// without braces.
struct CRuleKey {
    std::string strName; // "ATTRS" for ATTRS{idVendor}
    std::string strAttribute;
    std::string strOperator;
    std::string strValue;
};

std::vector<std::vector<CRuleKey>> ReadRules(const std::string& strPath) {
    std::ifstream file(strPath);
    // Not fatal, since ASSERT_TRUE cannot be used in a function that returns a value; an
    // unreadable file yields a failure and an empty list.
    EXPECT_TRUE(file) << strPath;
    // ATTRS{idVendor}=="10c4", splits into ATTRS, idVendor, == and 10c4. A key must end in a comma
    // or at the end of the line, and a value cannot contain a quote.
    static const std::regex KEY(
        R"re(\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$))re");
    std::vector<std::vector<CRuleKey>> rules;
    std::string strLine;
    while (std::getline(file, strLine)) {
        // The blank test comes first, so strLine[0] is a real character. A # counts as a comment
        // only in the first column.
        if (strLine.find_first_not_of(" \t") == std::string::npos || strLine[0] == '#')
            continue;
        std::vector<CRuleKey> keys;
        auto it = strLine.cbegin();
        std::smatch match;
        // match_continuous pins each match to the current position; without it the search would
        // jump over unreadable text to the next key.
        while (it != strLine.cend() && std::regex_search(it, strLine.cend(), match, KEY,
                                                         std::regex_constants::match_continuous)) {
            keys.push_back({match[1], match[2], match[3], match[4]});
            it = match[0].second;
        }
        // Reports leftover text, because a silently dropped match key would make the rule look
        // broader than it is.
        EXPECT_EQ(it, strLine.cend()) << "cannot read: " << strLine;
        rules.push_back(keys);
    }
    return rules;
}

// Each alternative is a shell glob over the whole value: hidraw* matches hidraw3. Case counts, so
// 10C4 does not match 10c4.
bool MatchesPattern(const std::string& strPattern, const std::string& strValue) {
    std::stringstream alternatives(strPattern);
    std::string strAlternative;
    while (std::getline(alternatives, strAlternative, '|'))
        if (fnmatch(strAlternative.c_str(), strValue.c_str(), 0) == 0)
            return true;
    return false;
}

bool IsMatchKey(const CRuleKey& key) {
    return key.strOperator == "==" || key.strOperator == "!=";
}

// One key on one device; an attribute the device lacks matches nothing.
bool KeyHolds(const CRuleKey& key, const CSysDevice& device) {
    std::string strValue;
    if (key.strName == "SUBSYSTEM" || key.strName == "SUBSYSTEMS") {
        strValue = device.strSubsystem;
    } else if (key.strName == "KERNEL" || key.strName == "KERNELS") {
        strValue = device.strKernel;
    } else if (key.strName == "ATTR" || key.strName == "ATTRS") {
        // Returns before the operator is looked at, so a != key fails as well on a device without
        // the attribute.
        const auto it = device.attributes.find(key.strAttribute);
        if (it == device.attributes.end())
            return false;
        strValue = it->second;
    } else {
        // Fails the test, so that a match key this model does not know cannot pass unnoticed as a
        // mere mismatch.
        ADD_FAILURE() << "no test model for the key " << key.strName;
        return false;
    }
    // Any operator other than == is treated as !=, so callers must filter with IsMatchKey first.
    return MatchesPattern(key.strValue, strValue) == (key.strOperator == "==");
}

bool IsParentKey(const CRuleKey& key) {
    return key.strName == "SUBSYSTEMS" || key.strName == "KERNELS" || key.strName == "ATTRS";
}

// The chain must not be empty, as its front is the device being judged.
bool RuleMatches(const std::vector<CRuleKey>& rule, const DeviceChain& chain) {
    for (const CRuleKey& key : rule)
        if (IsMatchKey(key) && !IsParentKey(key) && !KeyHolds(key, chain.front()))
            return false;
    // Starts afresh on each device, so idProduct on 1-5:1.0 and idVendor on 1-5 do not add up to a
    // match. A rule without parent keys passes on the first device.
    for (const CSysDevice& device : chain) {
        bool bAllHold = true;
        for (const CRuleKey& key : rule)
            if (IsMatchKey(key) && IsParentKey(key) && !KeyHolds(key, device))
                bAllHold = false;
        if (bAllHold)
            return true;
    }
    return false;
}

const CSysDevice USB_INTERFACE{"usb", "1-2:1.0", {{"bInterfaceClass", "03"}}};
const CSysDevice READER_USB{"usb", "1-2", {{"idVendor", "10c4"}, {"idProduct", "8468"}}};
// The HID name carries its ids in upper case, while the USB attributes above are in lower case.
const CSysDevice READER_HID{"hid", "0003:10C4:8468.0004", {}};

// Callers must keep the ids in strHid in step with those of usbDevice; nothing here compares them.
DeviceChain HidrawOver(const CSysDevice& usbDevice, const std::string& strHid) {
    return {{"hidraw", "hidraw3", {}}, {"hid", strHid, {}}, USB_INTERFACE, usbDevice};
}

TEST(UdevRuleTest, MatchesTheReadersHidrawNodeAndNothingElse) {
    const auto rules = ReadRules(TK318_UDEV_RULE_SOURCE);
    // Without rules every case that expects no match would pass for nothing.
    ASSERT_FALSE(rules.empty());
    // The near misses change one id at a time, such as 8469 for 8468 or 10c5 for 10c4. The uhid
    // chain has no attributes at all, so only names and subsystems can make it match.
    const struct {
        const char* pWhat;
        DeviceChain chain;
        bool bMatches;
    } cases[] = {
        {"the reader's hidraw node", HidrawOver(READER_USB, "0003:10C4:8468.0004"), true},
        {"a virtual reader's hidraw node (uhid, no USB device above it)",
         {{"hidraw", "hidraw2", {}}, {"hid", "0003:10C4:8468.0001", {}}, {"misc", "uhid", {}}},
         true},
        {"the reader's id on another bus (Bluetooth)",
         {{"hidraw", "hidraw4", {}}, {"hid", "0005:10C4:8468.0002", {}}},
         false},
        {"the reader's input node",
         {{"input", "input17", {}}, READER_HID, USB_INTERFACE, READER_USB},
         false},
        {"the reader's USB device", {READER_USB}, false},
        {"another HID device of vendor 10c4",
         HidrawOver({"usb", "1-3", {{"idVendor", "10c4"}, {"idProduct", "ea90"}}},
                    "0003:10C4:EA90.0005"),
         false},
        {"the next product of the same maker",
         HidrawOver({"usb", "1-6", {{"idVendor", "10c4"}, {"idProduct", "8469"}}},
                    "0003:10C4:8469.0009"),
         false},
        {"the next maker's product 8468",
         HidrawOver({"usb", "1-7", {{"idVendor", "10c5"}, {"idProduct", "8468"}}},
                    "0003:10C5:8468.000A"),
         false},
        {"product 8468 of another maker",
         HidrawOver({"usb", "1-4", {{"idVendor", "046d"}, {"idProduct", "8468"}}},
                    "0003:046D:8468.0006"),
         false},
        {"vendor and product from two devices",
         {{"hidraw", "hidraw5", {}},
          {"hid", "0003:10C4:0001.0007", {}},
          {"usb", "1-5:1.0", {{"idProduct", "8468"}}},
          {"usb", "1-5", {{"idVendor", "10c4"}, {"idProduct", "0001"}}}},
         false},
        {"a Bluetooth keyboard",
         {{"hidraw", "hidraw6", {}}, {"hid", "0005:05AC:0255.0008", {}}},
         false},
    };
    for (const auto& test : cases) {
        // One matching rule in the file is enough.
        bool bMatched = false;
        for (const auto& rule : rules)
            bMatched = bMatched || RuleMatches(rule, test.chain);
        EXPECT_EQ(bMatched, test.bMatches) << test.pWhat;
    }
}

TEST(UdevRuleTest, GrantsTheSeatUserAndNoOneElse) {
    for (const auto& rule : ReadRules(TK318_UDEV_RULE_SOURCE)) {
        bool bUaccess = false;
        for (const CRuleKey& key : rule) {
            // Only += counts; each rule in the file needs its own uaccess tag.
            bUaccess = bUaccess || (key.strName == "TAG" && key.strOperator == "+=" &&
                                    key.strValue == "uaccess");
            if (key.strName == "MODE") {
                // Read as octal: 0660 & 0002 is 0, while 0666 & 0002 is 2 and fails.
                EXPECT_EQ(std::stoul(key.strValue, nullptr, 8) & 0002, 0u) << "world-writable";
            }
            EXPECT_NE(key.strName, "GROUP") << "access comes from the seat, not a group";
            EXPECT_NE(key.strName, "OWNER");
        }
        EXPECT_TRUE(bUaccess);
    }
}

// The service's rule matches what the seat's rule matches, and gives the nodes to the service's
// group alone: read and write for it, nothing for others.
TEST(UdevRuleTest, TheWatchServiceRuleGivesTheSameNodesToItsGroup) {
    const auto seat = ReadRules(TK318_UDEV_RULE_SOURCE);
    const auto service = ReadRules(TK318_WATCH_RULE_SOURCE);
    // Fatal, because front() below needs a rule in each list.
    ASSERT_EQ(seat.size(), 1u);
    ASSERT_EQ(service.size(), 1u);
    // Flattens the match keys in file order, for example to ATTRSidVendor==10c4, so the same keys
    // in a different order compare as unequal.
    const auto matches = [](const std::vector<CRuleKey>& rule) {
        std::vector<std::string> keys;
        for (const CRuleKey& key : rule)
            if (key.strOperator == "==" || key.strOperator == "!=")
                keys.push_back(key.strName + key.strAttribute + key.strOperator + key.strValue);
        return keys;
    };
    EXPECT_EQ(matches(service.front()), matches(seat.front()));
    std::map<std::string, std::string> assigned;
    for (const CRuleKey& key : service.front())
        if (key.strOperator == "=")
            assigned[key.strName] = key.strValue;
    // Compares the whole map, so a further plain assignment such as OWNER fails just as a missing
    // MODE does.
    EXPECT_EQ(assigned, (std::map<std::string, std::string>{{"GROUP", "tk318"}, {"MODE", "0660"}}));
}
} // namespace
