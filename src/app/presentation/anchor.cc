// The presentation layer always has at least this translation unit.
