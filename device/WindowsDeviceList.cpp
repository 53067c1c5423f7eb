/*
 * Lists the present HID interfaces through SetupAPI and describes one of them by its path. Listing
 * gives the paths in lower case. Describing opens the path without access rights to compare the
 * ids and read the strings, then looks the same path up in a fresh device set and climbs from the
 * HID device through its ancestors to find the port. An interface that disappears between these
 * steps is skipped or gives no description, while a string or port that cannot be read is left
 * empty.
 */
#include "device/WindowsDeviceList.h"

#include <windows.h>

// First, so that devpkey.h defines the property keys that it declares.
#include <initguid.h>

#include <cfgmgr32.h>
#include <devpkey.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include "device/WindowsText.h"

namespace {
// A USB string descriptor holds at most 126 characters.
constexpr ULONG MAX_DEVICE_STRING_CHARS = 127;

// Owns a SetupAPI device set, so that an early return cannot leak it. The calls that make a set
// report failure as INVALID_HANDLE_VALUE, not null, hence the test in IsOpen.
class CDeviceInfoSet {
public:
    explicit CDeviceInfoSet(HDEVINFO hSet) : m_hSet(hSet) {}
    ~CDeviceInfoSet() {
        if (IsOpen())
            SetupDiDestroyDeviceInfoList(m_hSet);
    }
    // A copy would destroy the same set a second time.
    CDeviceInfoSet(const CDeviceInfoSet&) = delete;
    CDeviceInfoSet& operator=(const CDeviceInfoSet&) = delete;

    bool IsOpen() const { return m_hSet != INVALID_HANDLE_VALUE; }
    HDEVINFO Handle() const { return m_hSet; }

private:
    const HDEVINFO m_hSet;
};

GUID HidInterfaceClass() {
    GUID guid;
    HidD_GetHidGuid(&guid);
    return guid;
}

// The interface's path, and the device it belongs to.
std::wstring InterfacePath(HDEVINFO hSet, SP_DEVICE_INTERFACE_DATA& interfaceData,
                           SP_DEVINFO_DATA* pDevice) {
    // This call has no buffer and is expected to fail; it serves to learn the size in bytes. A
    // size below that of the fixed struct means nothing usable was told, and would leave no room
    // for the cbSize written below.
    DWORD nRequired = 0;
    SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, nullptr, 0, &nRequired, nullptr);
    if (nRequired < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
        return {};
    std::vector<BYTE> buffer(nRequired);
    auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
    // SetupAPI wants the size of the fixed struct here, not of the whole buffer, whose size goes
    // in as nRequired.
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, pDetail, nRequired, nullptr,
                                          pDevice))
        return {};
    return pDetail->DevicePath;
}

std::string DeviceString(HANDLE hDevice, BOOLEAN(__stdcall* pfnGet)(HANDLE, PVOID, ULONG)) {
    // The length offered leaves out the last element, so the text stays nul-terminated even when
    // the device fills all it was given: 128 elements of 2 bytes are 256, of which 254 are
    // offered.
    wchar_t szText[MAX_DEVICE_STRING_CHARS + 1] = {};
    if (!pfnGet(hDevice, szText, sizeof szText - sizeof szText[0]))
        return {};
    return NarrowText(szText);
}

// Empty on failure, which FindUsbPlace takes for "not on USB" when the device asked about is the
// direct parent.
std::wstring DeviceInstanceId(DEVINST device) {
    wchar_t szId[MAX_DEVICE_ID_LEN + 1] = {};
    return CM_Get_Device_IDW(device, szId, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS ? szId
                                                                               : std::wstring();
}

// The first of a device's location paths; empty when it has none.
std::string FirstLocationPath(HDEVINFO hSet, const std::wstring& strInstanceId) {
    // Opening by instance id adds the device to hSet, so an ancestor that was not in the set can
    // be queried through it.
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiOpenDeviceInfoW(hSet, strInstanceId.c_str(), nullptr, 0, &device))
        return {};
    DEVPROPTYPE nType = 0;
    DWORD nRequired = 0;
    SetupDiGetDevicePropertyW(hSet, &device, &DEVPKEY_Device_LocationPaths, &nType, nullptr, 0,
                              &nRequired, 0);
    if (nRequired < sizeof(wchar_t))
        return {};
    // One element more than the property needs, kept zero, ends the text whatever the property
    // holds: 10 bytes give 5 characters and a sixth that stays nul.
    std::vector<wchar_t> paths(nRequired / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDevicePropertyW(hSet, &device, &DEVPKEY_Device_LocationPaths, &nType,
                                   reinterpret_cast<PBYTE>(paths.data()), nRequired, nullptr, 0) ||
        nType != DEVPROP_TYPE_STRING_LIST)
        return {};
    return NarrowText(paths.data()); // a list of strings, each ended by a nul: the first
}

// bOnUsb with an empty strPortPath is a valid result: a USB device for which no location path was
// found.
struct CUsbPlace {
    bool bOnUsb = false;
    std::string strPortPath;
};

// Whether the HID device hangs on USB (its parent is a USB device or interface), and its port.
CUsbPlace FindUsbPlace(HDEVINFO hSet, DEVINST hidDevice) {
    CUsbPlace place;
    DEVINST device = hidDevice;
    // Only the first pass, on the direct parent, decides bOnUsb; later passes just look for a
    // location path. If the parent has none but the grandparent does, the second pass returns the
    // grandparent's. The climb ends at the latest when CM_Get_Parent finds no further parent.
    for (bool bParent = true; CM_Get_Parent(&device, device, 0) == CR_SUCCESS; bParent = false) {
        const std::wstring strId = DeviceInstanceId(device);
        if (bParent)
            place.bOnUsb = strId.rfind(L"USB\\", 0) == 0;
        if (!place.bOnUsb)
            return place;
        place.strPortPath = FirstLocationPath(hSet, strId);
        if (!place.strPortPath.empty())
            return place;
    }
    return place;
}
} // namespace

std::vector<std::string> ListHidInterfacePaths() {
    const GUID hidClass = HidInterfaceClass();
    // DIGCF_PRESENT leaves out devices that Windows remembers but that are not plugged in.
    const CDeviceInfoSet set(
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    std::vector<std::string> astrPaths;
    if (!set.IsOpen())
        return astrPaths;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD i = 0;
         SetupDiEnumDeviceInterfaces(set.Handle(), nullptr, &hidClass, i, &interfaceData); ++i) {
        // An interface whose path cannot be read is skipped without ending the list. Folding the
        // case makes these paths comparable with those the device watch reports.
        const std::wstring strPath = InterfacePath(set.Handle(), interfaceData, nullptr);
        if (!strPath.empty())
            astrPaths.push_back(FoldPathCase(NarrowText(strPath.c_str())));
    }
    return astrPaths;
}

std::optional<HidDeviceInfo> DescribeHidInterface(const std::string& strPath, uint16_t vid,
                                                  uint16_t pid) {
    const std::wstring strWidePath = WidenText(strPath);
    // No access asked: the attributes and strings need none, and a device held by another
    // program is still listed.
    const HANDLE hDevice = CreateFileW(strWidePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE)
        return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // The ids are compared before any string is asked for, so devices of other makes are not
    // queried for text.
    const bool bHasIds = HidD_GetAttributes(hDevice, &attributes) && attributes.VendorID == vid &&
                         attributes.ProductID == pid;
    HidDeviceInfo info;
    if (bHasIds) {
        info.strPath = strPath;
        info.strManufacturer = DeviceString(hDevice, HidD_GetManufacturerString);
        info.strProduct = DeviceString(hDevice, HidD_GetProductString);
        info.strSerialNumber = DeviceString(hDevice, HidD_GetSerialNumberString);
    }
    // Closed before the returns that follow, so none of them has to do it; info already holds its
    // own copies of the strings.
    CloseHandle(hDevice);
    if (!bHasIds)
        return std::nullopt;

    // The set starts empty and gets just this interface, added by its path. InterfacePath is
    // called here for its side result: it fills device, whose DevInst is where the climb to the
    // USB parent starts.
    const CDeviceInfoSet set(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!set.IsOpen() ||
        !SetupDiOpenDeviceInterfaceW(set.Handle(), strWidePath.c_str(), 0, &interfaceData) ||
        InterfacePath(set.Handle(), interfaceData, &device).empty())
        return std::nullopt;
    const CUsbPlace place = FindUsbPlace(set.Handle(), device.DevInst);
    if (!place.bOnUsb)
        return std::nullopt;
    info.strPortPath = place.strPortPath;
    return info;
}
