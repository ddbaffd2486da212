// vemokill
