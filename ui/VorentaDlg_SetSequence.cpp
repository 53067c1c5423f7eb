#include "ui/VorentaDlg.h"

#include <chrono>
#include <thread>

#include <QAbstractButton>
#include <QComboBox>

#include "protocol/HexKey.h"
#include "protocol/ReaderSettings.h"
#include "res/Resource.h"

namespace {
constexpr int PROGRESS_LOWER = 1;
constexpr int PROGRESS_UPPER = 100;
constexpr int PROGRESS_STEP = 5;
constexpr int PROGRESS_SENT = 50; // the bar's position while the answer is awaited
constexpr auto PROGRESS_PAUSE = std::chrono::milliseconds(10);

bool IsChecked(const CVorentaDlg& dlg, int nID) {
    return static_cast<QAbstractButton*>(dlg.GetDlgItem(nID))->isChecked();
}

// Lists are read by the selected entry's item value, not by its text.
uint8_t SelectedItemValue(const CVorentaDlg& dlg, int nID) {
    return static_cast<uint8_t>(
        static_cast<QComboBox*>(dlg.GetDlgItem(nID))->currentData().toUInt());
}

// Returns no sooner than until. mingw's sleep rounds down to whole milliseconds and so may wake
// up to one early; what is left is then slept again, rounded up, so that it cannot spin.
void SleepUntil(std::chrono::steady_clock::time_point until) {
    std::this_thread::sleep_until(until);
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(std::chrono::ceil<std::chrono::milliseconds>(until - now));
}
} // namespace

void CVorentaDlg::OnBnClickedSet() {
    // Typing lets only hex digits through, but a paste does not; such a key is not sent.
    if (!IsHexKeyText(m_editKey.text().toStdString())) {
        ShowMessage(tr("The key may hold only hex digits: 0-9, a-f and A-F."));
        // Back where the key is mended, as after any refused entry.
        m_editKey.setFocus(Qt::OtherFocusReason);
        return;
    }
    ReaderSettings settings;
    settings.bReadCardNumber = IsChecked(*this, IDC_READ_CARD_NUMBER);
    settings.nDirection = IsChecked(*this, IDC_DIRECTION_FORWARD) ? CardNumberDirection::Forward
                                                                  : CardNumberDirection::Reverse;
    settings.nFormat =
        IsChecked(*this, IDC_FORMAT_HEX) ? CardNumberFormat::Hex : CardNumberFormat::Decimal;
    settings.bReadData = IsChecked(*this, IDC_READ_DATA);
    settings.nUltralightStartPage = SelectedItemValue(*this, IDC_ULTRALIGHT_START);
    settings.nUltralightStopPage = SelectedItemValue(*this, IDC_ULTRALIGHT_STOP);
    settings.nMifareStartBlock = SelectedItemValue(*this, IDC_MIFARE_START);
    settings.nMifareStopBlock = SelectedItemValue(*this, IDC_MIFARE_STOP);
    settings.nKeyType = IsChecked(*this, IDC_KEY_A) ? KeyType::KeyA : KeyType::KeyB;
    settings.abKey.fill(0);
    HexTextToBytes(m_editKey, settings.abKey.data());
    const ConfigCommand command = EncodeConfigCommand(settings);

    m_progress.setRange(PROGRESS_LOWER, PROGRESS_UPPER);
    SetProgressPos(0);
    StepProgress(PROGRESS_STEP, PROGRESS_SENT);
    // Left unsaid, a failed write would leave the bar at 50 as if the reader were thinking.
    if (!SendCommand(m_hidDevice, command))
        ShowSetOutcome(AckResult::Failed);
}

void CVorentaDlg::HandleInputReport(std::span<const uint8_t> report) {
    const AckResult nResult = CheckAcknowledgement(report);
    if (nResult != AckResult::NotDataReport)
        ShowSetOutcome(nResult);
}

void CVorentaDlg::ShowSetOutcome(AckResult nResult) {
    switch (nResult) {
    case AckResult::Ok:
        StepProgress(PROGRESS_SENT + PROGRESS_STEP, PROGRESS_UPPER);
        ShowMessage(tr("Device communicate success!"));
        SetProgressPos(0);
        break;
    case AckResult::Failed:
        SetProgressPos(0);
        ShowCommunicateFailed();
        break;
    case AckResult::NotDataReport:
        break;
    }
}

void CVorentaDlg::SetProgressPos(int nPos) {
    m_guiThreadCall.Call([this, nPos] { m_progress.SetPos(nPos); });
}

void CVorentaDlg::StepProgress(int nFirst, int nLast) {
    for (int nPos = nFirst; nPos <= nLast; nPos += PROGRESS_STEP) {
        // Each pause runs from the moment its step took effect on the GUI thread: a step that
        // came late, the GUI thread busy elsewhere, still has its whole pause after it, and the
        // bar's repaint and the way back to this thread fall inside the pause.
        std::chrono::steady_clock::time_point shownAt;
        m_guiThreadCall.Call([&] {
            shownAt = std::chrono::steady_clock::now();
            m_progress.SetPos(nPos);
        });
        SleepUntil(shownAt + PROGRESS_PAUSE);
    }
}
