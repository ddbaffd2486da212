// players
