// The kind players and the table of their factories. The facade makes the
// kind player a clip needs through this table; an empty entry makes none.
#pragma once

#include <fendrel/Player.h>

#include <cstdint>
#include <functional>
#include <optional>

class CLocalHost;

enum class PlayerKind : std::int32_t {
  Raw = 0,     // RAW and compressed-RAW clips: corvel::CRawPlayer
  Quarro = 1,  // Vesp, Helvo and ProRes clips: corvel::CQuarroPlayer
  Seq = 2,     // DPX, TIFF and OpenEXR sequences: corvel::CSeqPlayer
};

// A factory: out receives a new kind player (0), or stays null with a
// failure code. The host is not used by the kind players.
using PlayerFactory = std::function<corvel::RESULT(CLocalHost* host, corvel::IPlayer** out)>;

// The factory of a kind (a copy; empty when none is registered).
PlayerFactory GetPlayerFactory(PlayerKind kind);
// Registers factory for a kind and answers the entry it replaces.
PlayerFactory SetPlayerFactory(PlayerKind kind, PlayerFactory factory);

// The RAW player's factory, the table's entry for PlayerKind::Raw from the
// start: a null out gives 0x82000002; a failed construction clears out and
// gives 0x81000001.
corvel::RESULT CreateRawPlayer(CLocalHost* host, corvel::IPlayer** out);
// The compressed-video and sequence players' factories (PlayerKind::Quarro
// and PlayerKind::Seq), with the same contract.
corvel::RESULT CreateQuarroPlayer(CLocalHost* host, corvel::IPlayer** out);
corvel::RESULT CreateSeqPlayer(CLocalHost* host, corvel::IPlayer** out);

// The kind of player that plays a codec type: 5 to 8, 11 to 17 RAW; 9, 10,
// 18 Quarro; 20 to 22 Seq; nothing for any other type (19 included).
std::optional<PlayerKind> PlayerKindOfCodec(std::int32_t codec);
