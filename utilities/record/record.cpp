// vemorecord
