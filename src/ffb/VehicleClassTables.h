#pragma once
// Per-class reference values of the load and grip estimation. Classes are the VehicleClass codes
// of vehicle identification: 0 Unknown, 1 Hypercar, 2 LMP2 Unrestricted, 3 LMP2 Restricted,
// 4 LMP2 Unspecified, 5 LMP3, 6 GTE, 7 LMGT3; any other code takes the Unknown row.

struct TyreClassConstants {
    double susp_force_ratio;  // share of the suspension force that reaches the tyre
    double unsprung_front;    // N
    double unsprung_rear;     // N
};

TyreClassConstants TyreConstantsForClass(int vehicleClass);

// Front static load a car of the class is assumed to start with, N.
double SeedLoadForClass(int vehicleClass);
