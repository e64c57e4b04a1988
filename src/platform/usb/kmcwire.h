#pragma once

// Wire constants of the third-generation analysers, shared by the driver (acquisition/kmcif*)
// and the simulated analyser (platform/sim/kmcsim*).

#include <cstdint>

namespace kel {

// Pipes.
constexpr uint8_t KmcPipeCommand = 0x01;
constexpr uint8_t KmcPipeResponse = 0x81;
constexpr uint8_t KmcPipeJtag = 0x02;
constexpr uint8_t KmcPipeUpload = 0x86;

// First byte of a command on the command pipe.
constexpr uint8_t KmcCmdThresholds = 1;     // threshold DAC codes follow
constexpr uint8_t KmcCmdWriteRegister = 2;  // register, byte count, bytes
constexpr uint8_t KmcCmdStatus = 3;         // replies with the 16-byte status block
constexpr uint8_t KmcCmdFirmware = 4;       // replies with major and minor version
constexpr uint8_t KmcCmdDeviceInfo = 5;     // replies with serial, revision and calibration
constexpr uint8_t KmcCmdSetChecksum = 6;    // 32-bit configuration checksum follows
constexpr uint8_t KmcCmdGetChecksum = 7;    // replies with the stored checksum
constexpr uint8_t KmcCmdUploadPrepare = 10; // sent by the KMC50 before its logic starts and
                                            // before an upload; no reply

// Registers of the capture logic (KmcCmdWriteRegister).
constexpr uint8_t KmcRegControl = 0;     // one control code (KmcControl*)
constexpr uint8_t KmcRegConfigWords = 3; // configuration words, two bytes each, high first
constexpr uint8_t KmcRegUploadCount = 4; // records to upload, 24 bits, high byte first
constexpr uint8_t KmcRegUploadStart = 5; // 1 starts the upload of that many records

// Control codes (KmcRegControl).
constexpr uint8_t KmcControlClear = 0;
constexpr uint8_t KmcControlStop = 1;
constexpr uint8_t KmcControlRun = 2;
constexpr uint8_t KmcControlArm = 3;
constexpr uint8_t KmcControlLoadConfig = 5; // the configuration words start again
constexpr uint8_t KmcControlArmEarly = 6;   // arm with the early trigger

} // namespace kel
