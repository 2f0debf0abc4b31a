// The data layer always has at least this translation unit.
