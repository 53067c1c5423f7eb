/*
 * Lays the settings out as the configuration command, each at a fixed offset.
 */
#include "protocol/ReaderSettings.h"

#include <algorithm>

ConfigCommand EncodeConfigCommand(const ReaderSettings& settings) {
    ConfigCommand command{};
    command[0] = CONFIG_COMMAND_START;
    command[1] = CONFIG_COMMAND_CODE;
    command[2] = settings.bReadCardNumber ? 0x01 : 0x00;
    // The enumerators' numbers are what is sent, so renumbering them changes the command.
    command[3] = static_cast<uint8_t>(settings.nDirection);
    command[4] = static_cast<uint8_t>(settings.nFormat);
    command[5] = settings.bReadData ? 0x01 : 0x00;
    command[6] = settings.nUltralightStartPage;
    command[7] = settings.nUltralightStopPage;
    command[8] = settings.nMifareStartBlock;
    command[9] = settings.nMifareStopBlock;
    command[10] = static_cast<uint8_t>(settings.nKeyType);
    // Six key bytes fill 11 to 16, exactly the rest of the 17.
    std::copy(settings.abKey.begin(), settings.abKey.end(), command.begin() + 11);
    return command;
}
