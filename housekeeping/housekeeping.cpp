// housekeeping
