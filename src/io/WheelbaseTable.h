#pragma once
// Wheelbases known by their USB vendor:product id, with the torque their makers rate them at, from
// public id lists. Where one id covers several models (a base and its bigger sibling, a base with
// a boost kit), the id alone cannot tell the torque: the match lists every model and the user
// chooses. A rated torque of 0 means no source states one; such a model is named but never offered.
#include "io/UsbId.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct WheelbaseModel {
    std::string_view maker;  // "Moza"
    std::string_view model;  // "R9"
    float rated_nm;          // peak torque at the shaft; 0: not known
};

struct WheelbaseIdRow {
    uint16_t vendor;
    uint16_t product;
    std::span<const WheelbaseModel> models;
};

namespace wheelbase_table {

inline constexpr uint16_t kMoza = 0x346e;
inline constexpr uint16_t kFanatec = 0x0eb7;
inline constexpr uint16_t kStm = 0x0483;  // the chip maker's id: Simagic's older bases, VRS
inline constexpr uint16_t kSimagic = 0x3670;
inline constexpr uint16_t kSimucube = 0x16d0;
inline constexpr uint16_t kThrustmaster = 0x044f;
inline constexpr uint16_t kLogitech = 0x046d;
inline constexpr uint16_t kCammus = 0x3416;
inline constexpr uint16_t kAsetek = 0x2433;

inline constexpr WheelbaseModel kMozaR3[] = {{"Moza", "R3", 3.9f}};
inline constexpr WheelbaseModel kMozaR5[] = {{"Moza", "R5", 5.5f}};
inline constexpr WheelbaseModel kMozaR9[] = {{"Moza", "R9", 9.0f}};
inline constexpr WheelbaseModel kMozaR12[] = {{"Moza", "R12", 12.0f}};
inline constexpr WheelbaseModel kMozaR16R21[] = {{"Moza", "R16", 16.0f}, {"Moza", "R21", 21.0f}};
// The CSL DD is rated 5 Nm, 8 Nm with its boost kit; the choice is the user's.
inline constexpr WheelbaseModel kFanatecDd[] = {{"Fanatec", "CSL DD", 5.0f},
                                                {"Fanatec", "CSL DD with Boost Kit", 8.0f},
                                                {"Fanatec", "GT DD Pro", 8.0f},
                                                {"Fanatec", "ClubSport DD", 12.0f},
                                                {"Fanatec", "ClubSport DD+", 15.0f}};
inline constexpr WheelbaseModel kFanatecDd1[] = {{"Fanatec", "Podium DD1", 20.0f}};
inline constexpr WheelbaseModel kFanatecDd2[] = {{"Fanatec", "Podium DD2", 25.0f}};
inline constexpr WheelbaseModel kSimagicAlphas[] = {{"Simagic", "Alpha Mini", 10.0f},
                                                    {"Simagic", "Alpha", 15.0f},
                                                    {"Simagic", "Alpha U", 23.0f}};
inline constexpr WheelbaseModel kSimagicEvoSport[] = {{"Simagic", "EVO Sport", 9.0f}};
inline constexpr WheelbaseModel kSimagicEvo[] = {{"Simagic", "EVO", 12.0f}};
inline constexpr WheelbaseModel kSimagicEvoPro[] = {{"Simagic", "EVO Pro", 18.0f}};
inline constexpr WheelbaseModel kSimucubeSport[] = {{"Simucube", "2 Sport", 17.0f}};
inline constexpr WheelbaseModel kSimucubePro[] = {{"Simucube", "2 Pro", 25.0f}};
inline constexpr WheelbaseModel kSimucubeUltimate[] = {{"Simucube", "2 Ultimate", 32.0f}};
// Lists give "about 4" and "about 6": the round figures are all a source states.
inline constexpr WheelbaseModel kThrustmasterT300[] = {{"Thrustmaster", "T300RS", 4.0f},
                                                       {"Thrustmaster", "T-GT II", 6.0f}};
inline constexpr WheelbaseModel kThrustmasterT818[] = {{"Thrustmaster", "T818", 10.0f},
                                                       {"Thrustmaster", "T248", 0.0f},
                                                       {"Thrustmaster", "T128", 0.0f}};
inline constexpr WheelbaseModel kLogitechG29[] = {{"Logitech", "G29", 2.2f}};
inline constexpr WheelbaseModel kLogitechG923Ps[] = {{"Logitech", "G923 (PlayStation/PC)", 2.2f}};
inline constexpr WheelbaseModel kLogitechG920[] = {{"Logitech", "G920", 2.2f}};
inline constexpr WheelbaseModel kLogitechG923Xbox[] = {{"Logitech", "G923 (Xbox/PC)", 2.2f}};
inline constexpr WheelbaseModel kLogitechGPro[] = {{"Logitech", "G PRO", 11.0f}};
inline constexpr WheelbaseModel kCammusC5[] = {{"Cammus", "C5", 5.0f}};
inline constexpr WheelbaseModel kCammusC12[] = {{"Cammus", "C12", 12.0f}};
inline constexpr WheelbaseModel kVrsDfp[] = {{"VRS", "DirectForce Pro", 20.0f}};
inline constexpr WheelbaseModel kAsetekInvicta[] = {{"Asetek", "Invicta", 27.0f}};
inline constexpr WheelbaseModel kAsetekForte[] = {{"Asetek", "Forte", 18.0f}};
inline constexpr WheelbaseModel kAsetekLaPrima[] = {{"Asetek", "La Prima", 12.0f}};
inline constexpr WheelbaseModel kAsetekTonyKanaan[] = {{"Asetek", "Tony Kanaan", 27.0f}};

// Moza's bases in their alternate mode add 0x10 to these product ids (io/RememberedWheel.h).
inline constexpr WheelbaseIdRow kIds[] = {
    {kMoza, 0x0005, kMozaR3},
    {kMoza, 0x0004, kMozaR5},
    {kMoza, 0x0002, kMozaR9},
    {kMoza, 0x0006, kMozaR12},
    {kMoza, 0x0000, kMozaR16R21},
    {kFanatec, 0x0020, kFanatecDd},
    {kFanatec, 0x0006, kFanatecDd1},
    {kFanatec, 0x0007, kFanatecDd2},
    {kStm, 0x0522, kSimagicAlphas},
    {kSimagic, 0x0500, kSimagicEvoSport},
    {kSimagic, 0x0501, kSimagicEvo},
    {kSimagic, 0x0502, kSimagicEvoPro},
    {kSimucube, 0x0d61, kSimucubeSport},
    {kSimucube, 0x0d60, kSimucubePro},
    {kSimucube, 0x0d5f, kSimucubeUltimate},
    // One base, three ids: the modes of its compatibility switch.
    {kThrustmaster, 0xb66e, kThrustmasterT300},
    {kThrustmaster, 0xb66f, kThrustmasterT300},
    {kThrustmaster, 0xb66d, kThrustmasterT300},
    {kThrustmaster, 0xb696, kThrustmasterT818},
    {kLogitech, 0xc24f, kLogitechG29},
    {kLogitech, 0xc266, kLogitechG923Ps},
    {kLogitech, 0xc267, kLogitechG923Ps},
    {kLogitech, 0xc262, kLogitechG920},
    {kLogitech, 0xc26d, kLogitechG923Xbox},
    {kLogitech, 0xc26e, kLogitechG923Xbox},
    {kLogitech, 0xc272, kLogitechGPro},
    {kLogitech, 0xc268, kLogitechGPro},
    {kCammus, 0x0301, kCammusC5},
    {kCammus, 0x0302, kCammusC12},
    {kStm, 0xa355, kVrsDfp},
    {kAsetek, 0xf300, kAsetekInvicta},
    {kAsetek, 0xf301, kAsetekForte},
    {kAsetek, 0xf303, kAsetekLaPrima},
    {kAsetek, 0xf306, kAsetekTonyKanaan},
};

}  // namespace wheelbase_table

struct WheelbaseMatch {
    std::span<const WheelbaseModel> models;  // empty: the id is not a base of the table
    bool other_mode = false;                 // found under the id of the base's other mode

    bool Known() const { return !models.empty(); }
    bool Shared() const { return models.size() > 1; }
};

// The base behind a USB id: its own id first, then (for a vendor whose bases have another mode)
// the id that mode moved it from.
WheelbaseMatch FindWheelbase(UsbId id);

// "Moza R9".
std::string WheelbaseName(const WheelbaseModel& model);
