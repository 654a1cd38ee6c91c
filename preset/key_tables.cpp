// The key tables of the preset format, as constant data. Generated once from
// the table of record and checked by the tests; edit with care: a stored file's
// meaning depends on every name and every position here.
#include "preset/keys.h"

// Write order: a key's write rank is its 1-based position here.
const char *const write_order_table[WRITE_ORDER_ROWS] = {
    "Base_Preset",  // 1
    "PresetName",  // 2
    "Force_MW_to_Hz_Factor",  // 3
    "Force_DNA_to_Hz_Factor",  // 4
    "Force_RNA_to_Hz_Factor",  // 5
    "Force_mRNA_to_Hz_Factor",  // 6
    "Force_MW_Inhibit_Factor",  // 7
    "Force_Tissue_Factor",  // 8
    "Force_Dwell",  // 9
    "Padlock",  // 10
    "BFB_Start_Frequency",  // 11
    "BFB_Finish_Frequency",  // 12
    "BFB_Include_Octave",  // 13
    "BFB_Include_Sub_Octave",  // 14
    "BFB_Single_Scan",  // 15
    "BFB_Grade_Program",  // 16
    "Prevent_Duplicate_QZ_BFB_Data",  // 17
    "BFB_Initial_Step_Size_Hz",  // 18
    "BFB_Initial_Step_Size_Hz_Selected",  // 19
    "BFB_Initial_Step_Size_%",  // 20
    "BFB_Initial_Step_Size_%_Selected",  // 21
    "BFB_Max_Hits_To_Find",  // 22
    "BFB_Start_Delay",  // 23
    "Delay_for_QZ_Inputs",  // 24
    "BFB_Samples_Per_Step",  // 25
    "BFB_Loops",  // 26
    "BFB_Threshold",  // 27
    "BFB_Reverse_Lookup_Tolerance",  // 28
    "BFB_Include_x_Hz_In_Search",  // 29
    "BFB_Calculate_Using_RA",  // 30
    "BFB_Calculate_Using_Peak",  // 31
    "BFB_RA_Window_1",  // 32
    "BFB_RA_Window_2",  // 33
    "BFB_Retentive_RA_Window_Selected",  // 34
    "BFB_BPM",  // 35
    "BFB_HRV",  // 36
    "BFB_Angle",  // 37
    "BFB_Detect_Max",  // 38
    "BFB_Detect_Min",  // 39
    "BFB_Detect_Change",  // 40
    "BFB_After_Scan_Run_Hits",  // 41
    "BFB_Sort_Option",  // 42
    "Baseline_Before_BFB",  // 43
    "BFB_Repeat_BFB",  // 44
    "BFB_After_Scan_Run_On_Gen",  // 45
    "BFB_Continue_Refining_Hits",  // 46
    "BFB_Detect_mA",  // 47
    "BFB_Detect_Angle_And_mA",  // 48
    "BFB_Sort_By_Freq",  // 49
    "BFB_Sort_By_Hit_Value",  // 50
    "BFB_Min_BPM",  // 51
    "BFB_Max_BPM",  // 52
    "BFB_Max_HRV",  // 53
    "Amplitude_Modulation_Enabled",  // 54
    "Repeat_Each_Frequency",  // 55
    "Repeat_Each_Program",  // 56
    "Repeat_Sequence",  // 57
    "Repeat_Chain",  // 58
    "Frequency_Slider_Scale",  // 59
    "Frequency_Multiplier",  // 60
    "Frequency_Constant",  // 61
    "Out1_Phase_Angle",  // 62
    "Duty_Cycle",  // 63
    "Out1_Amplitude",  // 64
    "Out1_Offset",  // 65
    "Out2_Hz_Factor",  // 66
    "Out2_Hz_Constant",  // 67
    "Swap_Waveform_Time",  // 68
    "Out1_Shadow_Generator",  // 69
    "Out1_Shadow_Hz_Factor",  // 70
    "Out1_Shadow_Hz_Constant",  // 71
    "Schedule_Run_For",  // 72
    "Schedule_Delay_Start_Days",  // 73
    "Schedule_Delay_Start_Hours",  // 74
    "Schedule_Delay_Start_Minutes",  // 75
    "Out1_Fixed_Frequency_Hz",  // 76
    "Out2_Amplitude",  // 77
    "Out2_Offset",  // 78
    "Out2_Phase_Angle",  // 79
    "Preset_Notes",  // 80
    "Settings_Frequency_Wobble_Percentage",  // 81
    "Settings_Amplitude_Wobble_Steps",  // 82
    "Settings_Amplitude_Wobble_Percentage",  // 83
    "Settings_Frequency_Wobble_Steps",  // 84
    "Out1_Max_Freq",  // 85
    "Out1_Min_Freq",  // 86
    "Out2_Max_Freq",  // 87
    "Out2_Min_Freq",  // 88
    "Hz_Gate",  // 89
    "Reduce_Amplitude_Frequency",  // 90
    "Ramp_Amplitude_Up_Rate",  // 91
    "Ramp_Amplitude_Down_Rate",  // 92
    "Gating_Out1_ms_On",  // 93
    "Gating_Out1_ms_Off",  // 94
    "Gating_Out2_ms_On",  // 95
    "Gating_Out2_ms_Off",  // 96
    "Dwell_Multiplier",  // 97
    "Frequency_Wobble_Dwell_Option",  // 98
    "Sine_WCM",  // 99
    "Square_WCM",  // 100
    "Sawtooth_WCM",  // 101
    "Inverted_Sawtooth_WCM",  // 102
    "Triangle_WCM",  // 103
    "Sine_Damped_WCM",  // 104
    "Square_Damped_WCM",  // 105
    "Sine_Vexon_WCM",  // 106
    "Square_Vexon_WCM",  // 107
    "User_Defined_1_WCM",  // 108
    "User_Defined_2_WCM",  // 109
    "Sine_Spike_Length",  // 110
    "Square_Spike_Length",  // 111
    "Sawtooth_Spike_Length",  // 112
    "Inverted_Sawtooth_Spike_Length",  // 113
    "Triangle_Spike_Length",  // 114
    "SineDamped_Spike_Length",  // 115
    "Square_Damped_Spike_Length",  // 116
    "Sine_Vexon_Spike_Length",  // 117
    "Square_Vexon_Spike_Length",  // 118
    "User_Defined_1_Spike_Length",  // 119
    "User_Defined_2_Spike_Length",  // 120
    "Sine_Spike_Ratio",  // 121
    "Square_Spike_Ratio",  // 122
    "Sawtooth_Spike_Ratio",  // 123
    "Inverted_Sawtooth_Spike_Ratio",  // 124
    "Triangle_Spike_Ratio",  // 125
    "Sine_Damped_Spike_Ratio",  // 126
    "Square_Damped_Spike_Ratio",  // 127
    "Sine_Vexon_Spike_Ratio",  // 128
    "Square_Vexon_Spike_Ratio",  // 129
    "User_Defined_1_Spike_Ratio",  // 130
    "User_Defined_2_Spike_Ratio",  // 131
    "Sine_Spectrum",  // 132
    "Square_Spectrum",  // 133
    "Sawtooth_Spectrum",  // 134
    "Inverted_Sawtooth_Spectrum",  // 135
    "Triangle_Spectrum",  // 136
    "Sine_Damped_Spectrum",  // 137
    "Square_Damped_Spectrum",  // 138
    "Sine_Vexon_Spectrum",  // 139
    "Square_Vexon_Spectrum",  // 140
    "User_Defined_1_Spectrum",  // 141
    "User_Defined_2_Spectrum",  // 142
    "F1_Factor",  // 143
    "F1_Phase_Angle",  // 144
    "Maximum_Spike_Count",  // 145
    "F1_Modulation_Type",  // 146
    "Harmonic_Wobble",  // 147
    "Custom_Wobble",  // 148
    "Settings_Harmonic_Wobble_Down",  // 149
    "Schedule_Run_From",  // 150
    "Schedule_Run_To",  // 151
    "Stop_When_Complete",  // 152
    "After_x_Hrs_Stop",  // 153
    "After_x_Hrs_Advance",  // 154
    "Advance_When_Complete",  // 155
    "Out1_Frequency_Limit_Harmonic_Type",  // 156
    "Out2_Frequency_Limit_Harmonic_Type",  // 157
    "Out1_Custom_Harmonic_Factor_Divisor",  // 158
    "Out2_Custom_Harmonic_Factor_Divisor",  // 159
    "Frequency_Sort_Option",  // 160
    "Amplitude_Wobble_Type",  // 161
    "Frequency_Wobble_Type",  // 162
    "User_Defined_1_Waveform",  // 163
    "User_Defined_2_Waveform",  // 164
    "Auto_Start",  // 165
    "Auto_Resume",  // 166
    "Manual_Start",  // 167
    "Out2_Follow_Out1_Frequency",  // 168
    "Out1_Fixed_Frequency",  // 169
    "Gate_Hz_Option",  // 170
    "Gate_On_Off_Duration_Option",  // 171
    "Out2_Follows_Program_Frequency",  // 172
    "Out2_Run_Every_Second_Frequency",  // 173
    "Out2_Create_Sidebands",  // 174
    "Out1_Sine",  // 175
    "Out1_Square",  // 176
    "Out1_Sawtooth",  // 177
    "Out1_Inverted_Sawtooth",  // 178
    "Out1_Triangle",  // 179
    "Out1_Sine_Damped",  // 180
    "Out1_Square_Damped",  // 181
    "Out1_Sine_Vexon",  // 182
    "Out1_Square_Vexon",  // 183
    "Out1_User_Defined_1",  // 184
    "Out1_User_Defined_2",  // 185
    "Out2_Sine",  // 186
    "Out2_Square",  // 187
    "Out2_Sawtooth",  // 188
    "Out2_Inverted_Sawtooth",  // 189
    "Out_2_Triangle",  // 190
    "Out2_Sine_Damped",  // 191
    "Out2_Square_Damped",  // 192
    "Out2_Sine_Vexon",  // 193
    "Out2_Square_Vexon",  // 194
    "Out2_User_Defined_2",  // 195
    "Out2_Follow_Out1_Wave",  // 196
    "SpikeWave",  // 197
    "InverseWave",  // 198
    "Positive_Waveform_Only",  // 199
    "Negative_Waveform_Only",  // 200
    "Boost_Graph_MN",  // 201
    "Boost_Graph_BN",  // 202
    "Enable_F2_Modulation",  // 203
    "Enable_Reduce_Low_Frequency_Amplitude",  // 204
    "Enable_Gate_Out1",  // 205
    "Enable_Gate_Out2",  // 206
    "Enable_MW_Inhibit_Factor",  // 207
    "Enable_Tissue_Factor",  // 208
    "Enable_Remove_Duplicate_Frequencies",  // 209
    "Remove_Duplicate_Frequencies_Tolerance",  // 210
    "RunFrequencyBetweenFrequencies",  // 211
    "Packing_Frequency_Out1",  // 212
    "Packing_Frequency_Out2",  // 213
    "FreqToAddDwell",  // 214
    "Enable_Positive_Spike",  // 215
    "Enable_Negative_Spike",  // 216
    "Negative_Edge_For_Spike",  // 217
    "Enable_Invert_Sine",  // 218
    "Enable_Invert_Square",  // 219
    "Enable_Invert_Sawtooth",  // 220
    "Enable_Invert_Inverted_Sawtooth",  // 221
    "Enable_Invert_Triangle",  // 222
    "Enable_Invert_Sine_Damped",  // 223
    "Enable_Invert_Square_Damped",  // 224
    "Enable_Invert_Sine_Vexon",  // 225
    "Enable_Invert_Square_Vexon",  // 226
    "Enable_Invert_User_Defined_1",  // 227
    "Enable_Invert_User_Defined_2",  // 228
    "Enable_Invert_Follow_Out1_Wave",  // 229
    "Enable_Invert_Spike_Waveform",  // 230
    "Enable_Amplitude_RampUp",  // 231
    "Enable_Amplitude_Ramp_Down",  // 232
    "Enable_Swap_Frequency_And_Amplitude",  // 233
    "Out1_Runs_All_Freqs",  // 234
    "Notify_When_Zero_Hz",  // 235
    "Notify_When_Program_Advances",  // 236
    "Out2_Subtract_DataBase_Frequency",  // 237
    "Loaded_Programs",  // 238
    "Loaded_Frequencies",  // 239
};

// Known keys that have no write rank.
const char *const unranked_known_keys[KNOWN_KEY_COUNT - WRITE_ORDER_ROWS] = {
    "Label17",
    "List5",
    "Program_Description",
    "Amplitude_Ramp_Time",
    "Gating_mS_Off",
    "Gating_mS_On",
    "Frequency_Limit_Harmonic_Type",
    "FreqToAdd",
    "Enable_MW_Tissue_Factor",
    "Enable_DNA_Tissue_Factor",
};

// Old control-style names and the keys that replace them, in table order.
// Text7(23) and Text7(26) occur twice: the later pair wins.
const LegacyName legacy_name_table[LEGACY_NAME_COUNT] = {
    {"AlwaysOverwriteChannels", "Always_Overwrite_Channels"},
    {"BFB, Threshold", "BFB_Threshold"},
    {"SetAmplitudeModulation", "Amplitude_Modulation_Enabled"},
    {"Check1(0)", "Prov_Database_Selected"},
    {"Check1(1)", "BP_Database_Selected"},
    {"Check1(2)", "Bio_Vega_Database_Selected"},
    {"Check1(3)", "CAFL_Database_Selected"},
    {"Check1(4)", "XTRA_Database_Selected"},
    {"Check1(5)", "CUST_Database_Selected"},
    {"Check1(6)", "TOLM_Database_Selected"},
    {"Check1(7)", "QV_KHZ_Database_Selected"},
    {"Check1(8)", "DNA_Database_Selected"},
    {"Check1(9)", "ALT_Database_Selected"},
    {"Check1(10)", "MW_Database_Selected"},
    {"Check12(0)", "Enable_Swap_Frequency_And_Amplitude"},
    {"Check12(1)", "Notify_When_Zero_Hz"},
    {"Check12(2)", "Out2_Subtract_DataBase_Frequency"},
    {"Check12(3)", "BFB_Include_Octave"},
    {"Check12(4)", "BFB_Search_CUST_Database"},
    {"Check2", "Enable_F2_Modulation"},
    {"Check21(0)", "Avoid_Octave_Harmonics"},
    {"Check21(1)", "Avoid_Decade_Harmonics"},
    {"Check21(2)", "Show_Vorlix_Advanced_Options"},
    {"Check21(3)", "Display_Port_Number"},
    {"Check21(4)", "High_CPU_Priority"},
    {"Check21(5)", "Bypass_Port_ID"},
    {"Check21(6)", "Enable_System_Sounds"},
    {"Check21(7)", "Write_Program_Log"},
    {"Check21(8)", "Show_Internet_Tab"},
    {"Check21(11)", "Auto_Close_Control_Panel"},
    {"Check21(12)", "Disable_Tooltips"},
    {"Check21(13)", "Show_Program_Total_Run_Time"},
    {"Check3", "Enable_Reduce_Low_Frequency_Amplitude"},
    {"Check4(0)", "BFB_Single_Scan"},
    {"Check4(1)", "BFB_Grade_Program"},
    {"Check4(2)", "BFB_2DP_Max"},
    {"Check6(0)", "Enable_Gate_Out1"},
    {"Check6(1)", "Enable_Gate_Out2"},
    {"Check6(2)", "Enable_Tissue_Factor"},
    {"Check6(3)", "Enable_Remove_Duplicate_Frequencies"},
    {"Check8(0)", "Enable_Positive_Spike"},
    {"Check8(1)", "Enable_Negative_Spike"},
    {"Check8(2)", "Negative_Edge_For_Spike"},
    {"Check8(3)", "Enable_Invert_Sine"},
    {"Check8(4)", "Enable_Invert_Square"},
    {"Check8(5)", "Enable_Invert_Sawtooth"},
    {"Check8(6)", "Enable_Invert_Inverted_Sawtooth"},
    {"Check8(7)", "Enable_Invert_Triangle"},
    {"Check8(8)", "Enable_Invert_Sine_Damped"},
    {"Check8(9)", "Enable_Invert_Square_Damped"},
    {"Check8(10)", "Enable_Invert_Sine_Vexon"},
    {"Check8(11)", "Enable_Invert_Square_Vexon"},
    {"Check8(12)", "Enable_Invert_User_Defined_1"},
    {"Check8(13)", "Enable_Invert_User_Defined_2"},
    {"Check8(14)", "Enable_Invert_Spike_Waveform"},
    {"Check9(0)", "Enable_Amplitude_RampUp"},
    {"Check9(1)", "Enable_Amplitude_Ramp_Down"},
    {"Combo1", "F1_Modulation_Type"},
    {"Combo2", "Harmonic_Wobble"},
    {"Combo3", "Schedule_Run_From"},
    {"Combo4", "Schedule_Run_To"},
    {"Combo5", "Frequency_Limit_Harmonic_Type"},
    {"Combo6", "Frequency_Sort_Option"},
    {"Combo7", "Amplitude_Wobble_Type"},
    {"Combo8", "Frequency_Wobble_Type"},
    {"Combo9", "System_Amplitude_Wobble_Mode"},
    {"Combo10", "System_Frequency_Wobble_Mode"},
    {"Combo12", "User_Defined_1_Waveform"},
    {"Combo14", "User_Defined_2_Waveform"},
    {"List2", "Loaded_Programs"},
    {"List4", "Loaded_Frequencies"},
    {"List10", "System_Frequency_Blacklist"},
    {"LoadBPdatabase", "Load_BP_Database"},
    {"LoadDNAdatabase", "Load_DNA_Database"},
    {"LoadMWdatabase", "Load_MW_Database"},
    {"LoadNHBPdatabase", "Load_NHBP_Database"},
    {"LogBFBPhaseAngleAndAmps", "BFB_Log_Phase_Angle_And_Amps"},
    {"MaxBPM", "BFB_Max_BPM"},
    {"MaxHRV", "BFB_Max_HRV"},
    {"MinBPM", "BFB_Min_BPM"},
    {"Option1(0)", "Auto_Start"},
    {"Option1(1)", "Auto_Resume"},
    {"Option1(2)", "Manual_Start"},
    {"Option2(0)", "Out2_Follow_Out1_Frequency"},
    {"Option2(1)", "Out1_Fixed_Frequency"},
    {"Option2(2)", "Gate_Hz_Option"},
    {"Option2(3)", "Gate_On_Off_Duration_Option"},
    {"Option30(0)", "Out1_Sine"},
    {"Option30(1)", "Out1_Square"},
    {"Option30(2)", "Out1_Sawtooth"},
    {"Option30(3)", "Out1_Inverted_Sawtooth"},
    {"Option30(4)", "Out1_Triangle"},
    {"Option30(5)", "Out1_Sine_Damped"},
    {"Option30(6)", "Out1_Square_Damped"},
    {"Option30(7)", "Out1_Sine_Vexon"},
    {"Option30(8)", "Out1_Square_Vexon"},
    {"Option30(9)", "Out1_User_Defined_1"},
    {"Option30(10)", "Out1_User_Defined_2"},
    {"Option40(0)", "Out2_Sine"},
    {"Option40(1)", "Out2_Square"},
    {"Option40(2)", "Out2_Sawtooth"},
    {"Option40(3)", "Out2_Inverted_Sawtooth"},
    {"Option40(4)", "Out_2_Triangle"},
    {"Option40(5)", "Out2_Sine_Damped"},
    {"Option40(6)", "Out2_Square_Damped"},
    {"Option40(7)", "Out2_Sine_Vexon"},
    {"Option40(8)", "Out2_Square_Vexon"},
    {"Option40(9)", "Out2_User_Defined_2"},
    {"Option40(10)", "Follow_Out2"},
    {"Option40(11)", "Spike_Plus_Sync"},
    {"Option40(12)", "Inverse_Plus_Sync"},
    {"Option5(0)", "BFB_Calculate_Using_RA"},
    {"Option5(1)", "BFB_Calculate_Using_Peak"},
    {"Option6(0)", "BFB_BPM"},
    {"Option6(1)", "BFB_HRV"},
    {"Option6(2)", "BFB_Angle"},
    {"Option6(3)", "BFB_Detect_Max"},
    {"Option6(4)", "BFB_Detect_Min"},
    {"Option6(5)", "BFB_Detect_mA"},
    {"Option6(6)", "BFB_Initial_Step_Size_Hz"},
    {"Option6(7)", "BFB_Initial_Step_Size_Percentage"},
    {"Option6(8)", "BFB_Detect_Angle_And_mA"},
    {"ResetUSB", "Reset_USB_Port_On_Errors"},
    {"RetrospectiveAnalysis", "BFB_Retrospective_Analysis"},
    {"VorlixCentralConnected", "Vorlix_Central_Connected"},
    {"Text10", "Out1_Phase_Angle"},
    {"Text11", "Duty_Cycle"},
    {"Text12(0)", "BFB_Start_Frequency"},
    {"Text12(1)", "BFB_Finish_Frequency"},
    {"Text12(2)", "BFB_Initial_Step_Size_Hz"},
    {"Text12(3)", "BFB_Decimal_Places"},
    {"Text12(4)", "BFB_Max_Hits_To_Find"},
    {"Text12(5)", "BFB_Start_Delay"},
    {"Text12(6)", "BFB_Samples_Per_Step"},
    {"Text12(7)", "BFB_Initial_Step_Size_Percentage"},
    {"Text13(0)", "Email_Address"},
    {"Text14", "Frequency_Multiplier"},
    {"Text17", "Program_Description"},
    {"Text19(0)", "BFB_Reverse_Lookup_Tolerance"},
    {"Text19(1)", "BFB_Include_x_Hz_In_Search"},
    {"Text2", "Repeat_Each_Frequency"},
    {"Text20", "Out1_Amplitude"},
    {"Text21", "Out1_Offset"},
    {"Text22(0)", "Out2_Hz_Factor"},
    {"Text22(1)", "Out2_Hz_Constant"},
    {"Text22(2)", "Out2_Amplitude_Factor"},
    {"Text22(3)", "Swap_Waveform_Time"},
    {"Text22(4)", "Out1_Shadow_Generator"},
    {"Text22(5)", "Out1_Shadow_Hz_Factor"},
    {"Text22(6)", "Out1_Shadow_Hz_Constant"},
    {"Text22(7)", "Schedule_Run_For"},
    {"Text22(10)", "Schedule_Delay_Start_Days"},
    {"Text22(11)", "Schedule_Delay_Start_Hours"},
    {"Text22(12)", "Schedule_Delay_Start_Minutes"},
    {"Text22(13)", "Out1_Fixed_Frequency"},
    {"Text25", "Out2_Offset"},
    {"Text27", "Out2_Phase_Angle"},
    {"Text28", "Preset_Notes"},
    {"Text29", "Settings_Frequency_Wobble_Percentage"},
    {"Text3", "Repeat_Each_Program"},
    {"Text31", "Settings_Amplitude_Wobble_Steps"},
    {"Text32", "Settings_Amplitude_Wobble_Percentage"},
    {"Text33", "Settings_Frequency_Wobble_Steps"},
    {"Text37(0)", "Out1_Max_Freq"},
    {"Text37(1)", "Out1_Min_Freq"},
    {"Text37(2)", "Out2_Max_Freq"},
    {"Text37(3)", "Out2_Min_Freq"},
    {"Text4", "Repeat_Sequence"},
    {"Text41", "Amplitude_Ramp_Time"},
    {"Text44(0)", "Hz_Gate"},
    {"Text44(1)", "Reduce_Amplitude_Frequency"},
    {"Text45", "Dwell_Multiplier"},
    {"Text5(1)", "BP_To_Hz_Factor"},
    {"Text5(2)", "System_Amplitude_Wobble_Percent"},
    {"Text5(3)", "System_Amplitude_Wobble_Steps"},
    {"Text5(4)", "System_Frequency_Wobble_Percent"},
    {"Text5(5)", "System_Frequency_Wobble_Steps"},
    {"Text5(7)", "MW_To_Hz_Factor"},
    {"Text5(9)", "Tissue_Factor"},
    {"Text7(0)", "Sine_WCM"},
    {"Text7(1)", "Square_WCM"},
    {"Text7(2)", "Sawtooth_WCM"},
    {"Text7(3)", "Inverted_Sawtooth_WCM"},
    {"Text7(4)", "Triangle_WCM"},
    {"Text7(5)", "Sine_Damped_WCM"},
    {"Text7(6)", "Square_Damped_WCM"},
    {"Text7(7)", "Sine_Vexon_WCM"},
    {"Text7(8)", "Square_Vexon_WCM"},
    {"Text7(9)", "User_Defined_1_WCM"},
    {"Text7(10)", "User_Defined_2_WCM"},
    {"Text7(11)", "Sine_Spike_Length"},
    {"Text7(12)", "Square_Spike_Length"},
    {"Text7(13)", "Sawtooth_Spike_Length"},
    {"Text7(14)", "Inverted_Sawtooth_Spike_Length"},
    {"Text7(15)", "Triangle_Spike_Length"},
    {"Text7(16)", "SineDamped_Spike_Length"},
    {"Text7(17)", "Square_Damped_Spike_Length"},
    {"Text7(18)", "Sine_Vexon_Spike_Length"},
    {"Text7(19)", "Square_Vexon_Spike_Length"},
    {"Text7(20)", "User_Defined_1_Spike_Length"},
    {"Text7(21)", "User_Defined_2_Spike_Length"},
    {"Text7(22)", "Sine_Spike_Ratio"},
    {"Text7(23)", "Sawtooth_Spike_Ratio"},
    {"Text7(23)", "Square_Spike_Ratio"},
    {"Text7(24)", "Sawtooth_Spike_Ratio"},
    {"Text7(25)", "Inverted_Sawtooth_Spike_Ratio"},
    {"Text7(26)", "Sine_Damped_Spike_Ratio"},
    {"Text7(26)", "Triangle_Spike_Ratio"},
    {"Text7(27)", "Sin_Damped_Spike_Ratio"},
    {"Text7(28)", "Square_Damped_Spike_Ratio"},
    {"Text7(29)", "Sine_Vexon_Spike_Ratio"},
    {"Text7(30)", "Square_Vexon_Spike_Ratio"},
    {"Text7(31)", "User_Defined_1_Spike_Ratio"},
    {"Text7(32)", "User_Defined_2_Spike_Ratio"},
    {"Text7(33)", "Sine_Spectrum"},
    {"Text7(34)", "Square_Spectrum"},
    {"Text7(35)", "Sawtooth_Spectrum"},
    {"Text7(36)", "Inverted_Sawtooth_Spectrum"},
    {"Text7(37)", "Triangle_Spectrum"},
    {"Text7(38)", "Sine_Damped_Spectrum"},
    {"Text7(39)", "Square_Damped_Spectrum"},
    {"Text7(40)", "Sine_Vexon_Spectrum"},
    {"Text7(41)", "Square_Vexon_Spectrum"},
    {"Text7(42)", "User_Defined_1_Spectrum"},
    {"Text7(43)", "User_Defined_2_Spectrum"},
    {"Text7(44)", "F1_Factor"},
    {"Text7(45)", "F1_Phase_Angle"},
    {"Text7(46)", "Maximum_Spike_Count"},
    {"Text8(3)", "Frequency_Slider_Scale"},
    {"Text9", "Repeat_Chain"},
    {"Text44(2)", "Gating_mS_On"},
    {"Text44(3)", "Gating_mS_Off"},
};
