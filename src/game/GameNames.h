// Printable names of the game's coded values, for the transition log and the user interface.
// Every lookup accepts any value the game might write and answers "Unknown" for the rest.
#pragma once

const char* OptionsLocationName(int location);  // GenericInfo::mOptionsLocation
const char* SessionName(int session);           // ScoringInfo::mSession
const char* GamePhaseName(int phase);           // ScoringInfo::mGamePhase
const char* ControlName(int control);           // VehicleScoring::mControl
const char* PitStateName(int pitState);         // VehicleScoring::mPitState
// Names of the events that are logged (0-9, 12, 13); the update events and 15 are "Unknown".
const char* EventName(int event);
