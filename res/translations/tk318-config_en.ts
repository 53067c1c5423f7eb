<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CProgressCtrl</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
</context>
<context>
    <name>CVorentaDlg</name>
    <message>
        <source>Please enter a positive integer.</source>
        <translation>Please enter a positive integer.</translation>
    </message>
    <message>
        <source>Tavrel</source>
        <translation>Tavrel</translation>
    </message>
    <message>
        <source>Device communicate failed!</source>
        <translation>Device communicate failed!</translation>
    </message>
    <message>
        <source>No device found.</source>
        <translation>No device found.</translation>
    </message>
    <message>
        <source>Error in connecting to device.</source>
        <translation>Error in connecting to device.</translation>
    </message>
    <message>
        <source>Device disconnected.</source>
        <translation>Device disconnected.</translation>
    </message>
    <message>
        <source>The key may hold only hex digits: 0-9, a-f and A-F.</source>
        <translation>The key may hold only hex digits: 0-9, a-f and A-F.</translation>
    </message>
    <message>
        <source>Device communicate success!</source>
        <translation>Device communicate success!</translation>
    </message>
    <message>
        <source>Card-number options</source>
        <translation>Card-number options</translation>
    </message>
    <message>
        <source>卡号选项</source>
        <translation>Card-number options</translation>
    </message>
    <message>
        <source>Data options</source>
        <translation>Data options</translation>
    </message>
    <message>
        <source>数据选项</source>
        <translation>Data options</translation>
    </message>
    <message>
        <source>读卡号</source>
        <translation>Read card number</translation>
    </message>
    <message>
        <source>Read card number</source>
        <translation>Read card number</translation>
    </message>
    <message>
        <source>读出数据</source>
        <translation>Read out data</translation>
    </message>
    <message>
        <source>Read out data</source>
        <translation>Read out data</translation>
    </message>
    <message>
        <source>顺方向读卡号</source>
        <translation>Forward order</translation>
    </message>
    <message>
        <source>Card number, forward</source>
        <translation>Card number, forward</translation>
    </message>
    <message>
        <source>反方向读卡号</source>
        <translation>Reverse order</translation>
    </message>
    <message>
        <source>Card number, reverse</source>
        <translation>Card number, reverse</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>Hex</translation>
    </message>
    <message>
        <source>Hexadecimal</source>
        <translation>Hexadecimal</translation>
    </message>
    <message>
        <source>十进制</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>Decimal</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>Card-number digits</source>
        <translation>Card-number digits</translation>
    </message>
    <message>
        <source>卡号进制</source>
        <translation>Card-number digits</translation>
    </message>
    <message>
        <source>Card-number byte order</source>
        <translation>Card-number byte order</translation>
    </message>
    <message>
        <source>卡号方向</source>
        <translation>Card-number byte order</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>&amp;Set</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>Progress of a Set</source>
        <translation>Progress of a Set</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>Ultralight</source>
        <translation>Ultralight pages</translation>
    </message>
    <message>
        <source>Ultralight page range</source>
        <translation>Ultralight page range</translation>
    </message>
    <message>
        <source>开始页(0-15)</source>
        <translation>Start (0-15)</translation>
    </message>
    <message>
        <source>Start page</source>
        <translation>Start page</translation>
    </message>
    <message>
        <source>停止页(0-15)</source>
        <translation>Stop (0-15)</translation>
    </message>
    <message>
        <source>Stop page</source>
        <translation>Stop page</translation>
    </message>
    <message>
        <source>Ultralight start page, 0-15</source>
        <translation>Ultralight start page, 0-15</translation>
    </message>
    <message>
        <source>Ultralight stop page, 0-15</source>
        <translation>Ultralight stop page, 0-15</translation>
    </message>
    <message>
        <source>Mifare 1k / 4k</source>
        <translation>Mifare 1k / 4k blocks</translation>
    </message>
    <message>
        <source>Mifare block range and key</source>
        <translation>Mifare block range and key</translation>
    </message>
    <message>
        <source>开始块(0-255)</source>
        <translation>Start (0-255)</translation>
    </message>
    <message>
        <source>Start block</source>
        <translation>Start block</translation>
    </message>
    <message>
        <source>停止块(0-255)</source>
        <translation>Stop (0-255)</translation>
    </message>
    <message>
        <source>Stop block</source>
        <translation>Stop block</translation>
    </message>
    <message>
        <source>Mifare start block, 0-255</source>
        <translation>Mifare start block, 0-255</translation>
    </message>
    <message>
        <source>Mifare stop block, 0-255</source>
        <translation>Mifare stop block, 0-255</translation>
    </message>
    <message>
        <source>KeyA</source>
        <translation>KeyA</translation>
    </message>
    <message>
        <source>Key A</source>
        <translation>Key A</translation>
    </message>
    <message>
        <source>KeyB</source>
        <translation>KeyB</translation>
    </message>
    <message>
        <source>Key B</source>
        <translation>Key B</translation>
    </message>
    <message>
        <source>Key, 12 hex digits</source>
        <translation>Key, 12 hex digits</translation>
    </message>
    <message>
        <source>密钥</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>获得波特率</source>
        <translation>Get baud rate</translation>
    </message>
    <message>
        <source>Get baud rate</source>
        <translation>Get baud rate</translation>
    </message>
    <message>
        <source>设置波特率</source>
        <translation>Set baud rate</translation>
    </message>
    <message>
        <source>Set baud rate</source>
        <translation>Set baud rate</translation>
    </message>
    <message>
        <source>Baud rate</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>PermissionHint</name>
    <message>
        <source>Permission denied on the reader&apos;s device node</source>
        <translation>Permission denied on the reader&apos;s device node</translation>
    </message>
    <message>
        <source>The reader needs the udev rule that this program&apos;s package installs</source>
        <translation>The reader needs the udev rule that this program&apos;s package installs</translation>
    </message>
    <message>
        <source>Without the package, copy the rule from the sources and have udev read it</source>
        <translation>Without the package, copy the rule from the sources and have udev read it</translation>
    </message>
    <message>
        <source>Then unplug the reader and plug it in again</source>
        <translation>Then unplug the reader and plug it in again</translation>
    </message>
    <message>
        <source>The reader&apos;s udev rule is installed</source>
        <translation>The reader&apos;s udev rule is installed</translation>
    </message>
    <message>
        <source>The node belongs to user %1 and group %2 with mode %3, and user %4 may not open it</source>
        <translation>The node belongs to user %1 and group %2 with mode %3, and user %4 may not open it</translation>
    </message>
    <message>
        <source>The rule gives the node to the user of the active local session at the seat; a login over the network or a service gets it only through the node&apos;s group</source>
        <translation>The rule gives the node to the user of the active local session at the seat; a login over the network or a service gets it only through the node&apos;s group</translation>
    </message>
    <message>
        <source>A reader plugged in before the rule was installed gets it when it is unplugged and plugged in again</source>
        <translation>A reader plugged in before the rule was installed gets it when it is unplugged and plugged in again</translation>
    </message>
    <message>
        <source>Another program may hold the reader for itself alone: close the programs that use it, then connect again</source>
        <translation>Another program may hold the reader for itself alone: close the programs that use it, then connect again</translation>
    </message>
    <message>
        <source>If none does, unplug the reader and plug it in again</source>
        <translation>If none does, unplug the reader and plug it in again</translation>
    </message>
</context>
</TS>
