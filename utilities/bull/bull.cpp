// vemobull
