// games
