// vemoedit
