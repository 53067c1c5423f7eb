#pragma once

#include <array>
#include <cstdint>

// What the reader reports for a presented card; one record per press of Set.
enum class CardNumberDirection : uint8_t { Forward = 1, Reverse = 2 };
enum class CardNumberFormat : uint8_t { Hex = 1, Decimal = 2 };
enum class KeyType : uint8_t { KeyA = 1, KeyB = 2 };

// Defaults are the values the configuration dialog shows when it opens.
struct ReaderSettings {
    bool bReadCardNumber = false;
    CardNumberDirection nDirection = CardNumberDirection::Forward;
    CardNumberFormat nFormat = CardNumberFormat::Hex;
    bool bReadData = false;
    uint8_t nUltralightStartPage = 0;
    uint8_t nUltralightStopPage = 0;
    uint8_t nMifareStartBlock = 0;
    uint8_t nMifareStopBlock = 0;
    KeyType nKeyType = KeyType::KeyA;
    std::array<uint8_t, 6> abKey{};
};

constexpr uint8_t CONFIG_COMMAND_START = 0xAA;
constexpr uint8_t CONFIG_COMMAND_CODE = 0x10;

// AA 10, then the settings byte by byte; no length, checksum or terminator.
using ConfigCommand = std::array<uint8_t, 17>;

// Every field is encoded as chosen, whatever the flags say; nothing is compared or swapped.
ConfigCommand EncodeConfigCommand(const ReaderSettings& settings);
