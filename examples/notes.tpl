$(title): days $(start) to $(end)

$(Preset_Notes)
