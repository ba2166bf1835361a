/*
 * Maps a vehicle class code to fixed tyre and load reference values through two independent
 * switches, with a default row for codes that have no case.
 */
#include "ffb/VehicleClassTables.h"

TyreClassConstants TyreConstantsForClass(int vehicleClass) {
    switch (vehicleClass) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:  // prototypes
            return {0.5, 400.0, 450.0};
        case 6:
        case 7:  // GT cars
            return {0.65, 500.0, 550.0};
        // Each of these values lies between the prototype and GT rows.
        default: return {0.55, 450.0, 500.0};
    }
}

double SeedLoadForClass(int vehicleClass) {
    switch (vehicleClass) {
        case 1: return 9500.0;
        case 2: return 8500.0;
        case 3: return 7500.0;
        case 4: return 8000.0;
        case 5: return 5800.0;
        case 6: return 5500.0;
        case 7: return 5000.0;
        default: return 4500.0;
    }
}
